/* The printing module's entry point (keystrike-paper.so): plain C, so that nothing of either
   side's C++ crosses dlopen. The binary hands the module everything it needs through these
   functions and data; the module takes nothing from the binary. Memory is freed on the side
   that allocated it, and no exception leaves a function of either side through this table
   (the binary may carry a C++ runtime of its own, linked in, beside the module's). The build
   makes a fingerprint of this file and the version (KS_PAPER_MODULE_FINGERPRINT), and the
   binary refuses a module whose table carries another one. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The kept pages' journals in the state directory: PREFIX + stamp + SUFFIX. The binary looks
   for them to decide whether to load the module at start-up. */
#define KS_KEPT_JOURNAL_PREFIX "cups-"
#define KS_KEPT_JOURNAL_SUFFIX ".journal"

/* Where text goes that the module hands back (a reason, a summary): put is called once. */
struct ks_text_out {
    void* context;
    void (*put)(void* context, const char* text);
};

/* How a paper: or cups: port draws its pages (--paper-profile, --paper-size, --paper-form,
   --paper-origin, --paper-margins, --paper-queue) and the job attributes of --print-option. NULL names are unset: the
   profile follows the printer category of the settings file, the paper is the system's (paper:) or the queue's (cups:).
 */
struct ks_paper_settings {
    const char* profile;   /* "plain", "epson", "diablo" */
    const char* size_name; /* with width_pt and height_pt */
    double width_pt;
    double height_pt;
    const char* form;   /* a PDF form */
    double origin_x_pt; /* where the printer's top-left margin lies on the sheet, if origin_given */
    double origin_y_pt;
    int origin_given;
    int margins_given;
    double margins_pt[4];             /* the sheet's unprintable edges: left, top, right, bottom */
    const char* queue;                /* paper: draws on the sheet and printable area of this CUPS queue */
    const char* const* print_options; /* "NAME=VALUE" IPP job attributes (cups:) */
    size_t print_option_count;
};

/* One port's byte sink (a paper: or cups: target) and the pages earlier runs kept. */
struct ks_paper_port;
struct ks_kept_pages;

struct ks_paper_module {
    const char* fingerprint; /* first, always: KS_PAPER_MODULE_FINGERPRINT of the module's build */

    /* paper:OUT (out_path, its bytes kept in bytes_path) or cups:QUEUE (queue "" for the
       default destination); the printer category is read from settings_file, cups: pages are
       kept in state_dir. */
    struct ks_paper_port* (*open_paper)(const char* out_path, const char* bytes_path,
                                        const struct ks_paper_settings* settings, const char* settings_file);
    struct ks_paper_port* (*open_cups)(const char* queue, const struct ks_paper_settings* settings,
                                       const char* settings_file, const char* state_dir);
    /* 1 when the byte was taken, 0 when it could not be kept. */
    int (*take)(struct ks_paper_port* port, uint8_t byte);
    /* The program has written its settings file (a completed setup). */
    void (*settings_written)(struct ks_paper_port* port);
    /* What the port waits on ("1 page waiting for Office (stopped: paper jam)"): 1 with the
       text; 2 without, while pages are on their way (that may change soon); 0 when idle. */
    int (*status)(struct ks_paper_port* port, struct ks_text_out text);
    /* The end of the port: the pages are finished and reported on stderr; port is freed. */
    void (*close)(struct ks_paper_port* port);

    /* The start-up check of a cups: target: 0 with why when the queue is not there. */
    int (*check_queue)(const char* queue, struct ks_text_out why);
    /* The queues of the print service, as --list-printers lists them: add is called for each,
       with its state and the reason ("stopped (paper jam)"); once with an empty target and the
       reason as description when the service cannot be reached. */
    void (*list_queues)(void* context, void (*add)(void* context, const char* target, const char* kind,
                                                   const char* description, const char* state));

    /* The pages that runs before this one left unprinted in state_dir, taken over. */
    struct ks_kept_pages* (*kept_take_over)(const char* state_dir);
    int (*kept_count)(const struct ks_kept_pages* kept);
    /* "2 pages for QUEUE, 1 page for OTHER" */
    void (*kept_summary)(const struct ks_kept_pages* kept, struct ks_text_out summary);
    /* Beside the run; the pages whose journal cannot be read whole (they may have been printed
       already) only when all is 1, else they stay kept. */
    void (*kept_submit)(struct ks_kept_pages* kept, int all);
    void (*kept_release)(struct ks_kept_pages* kept); /* left for a later run */
    /* Waits until the submitted pages are accepted or kept, and reports on stderr; the number of
       pages left kept. */
    int (*kept_finish)(struct ks_kept_pages* kept);
    void (*kept_free)(struct ks_kept_pages* kept);
};

/* The module's one exported symbol. */
const struct ks_paper_module* keystrike_paper_module(void);

#ifdef __cplusplus
}
#endif
