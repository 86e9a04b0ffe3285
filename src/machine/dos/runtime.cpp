// The few C library and C++ ABI routines that freestanding code may still call: the compiler
// emits memcpy, memset, memmove and memcmp for copies and comparisons of its own, and the
// program uses a handful of string functions. Built with loop-pattern recognition off, so
// that these loops do not turn into calls of themselves.
#include <cstddef>
#include <cstdint>

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
    auto* d = static_cast<unsigned char*>(destination);
    const auto* s = static_cast<const unsigned char*>(source);
    while (count-- != 0) *d++ = *s++;
    return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
    auto* d = static_cast<unsigned char*>(destination);
    const auto* s = static_cast<const unsigned char*>(source);
    if (d < s) {
        while (count-- != 0) *d++ = *s++;
    } else {
        while (count != 0) {
            --count;
            d[count] = s[count];
        }
    }
    return destination;
}

void* memset(void* destination, int value, size_t count) {
    auto* d = static_cast<unsigned char*>(destination);
    while (count-- != 0) *d++ = static_cast<unsigned char>(value);
    return destination;
}

int memcmp(const void* a, const void* b, size_t count) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (; count != 0; --count, ++x, ++y) {
        if (*x != *y) return *x < *y ? -1 : 1;
    }
    return 0;
}

size_t strlen(const char* s) {
    size_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

char* strchr(const char* s, int c) {
    for (;; ++s) {
        if (*s == static_cast<char>(c)) return const_cast<char*>(s);
        if (*s == '\0') return nullptr;
    }
}

char* strrchr(const char* s, int c) {
    const char* found = nullptr;
    for (;; ++s) {
        if (*s == static_cast<char>(c)) found = s;
        if (*s == '\0') return const_cast<char*>(found);
    }
}

char* strncpy(char* destination, const char* source, size_t count) {
    size_t i = 0;
    for (; i < count && source[i] != '\0'; ++i) destination[i] = source[i];
    for (; i < count; ++i) destination[i] = '\0';
    return destination;
}

int strcmp(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

// Nothing is ever destroyed at exit: DOS takes the whole segment back.
void* __dso_handle = nullptr;
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }

// One thread, so a static local's guard only needs to say whether it is done.
int __cxa_guard_acquire(uint64_t* guard) { return *reinterpret_cast<unsigned char*>(guard) == 0; }
void __cxa_guard_release(uint64_t* guard) { *reinterpret_cast<unsigned char*>(guard) = 1; }
void __cxa_guard_abort(uint64_t*) {}

// A call of a pure virtual function ends the process as abort() does.
[[noreturn]] void abort();
[[noreturn]] void __cxa_pure_virtual() { abort(); }

}  // extern "C"
