// Golden pages: each tests/paper/golden/PROFILE-NAME.prn read with PROFILE gives the text grid
// in PROFILE-NAME.txt. After a deliberate change, keystrike-paper X.prn -p PROFILE -o X.txt
// writes the new grid, to be read over before it is committed.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "paper/page_model.h"
#include "paper/text_grid.h"

namespace ks::paper {
namespace {

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PaperGolden, EveryProfileReadsItsFilesAsRecorded) {
    const std::string dir = KS_PAPER_GOLDEN_DIR;
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 4 && name.substr(name.size() - 4) == ".prn")
                names.push_back(name.substr(0, name.size() - 4));
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::vector<Profile> covered;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const auto profile = profile_from_name(name.substr(0, name.find('-')));
        ASSERT_TRUE(profile) << "a golden file's name starts with its profile";
        covered.push_back(*profile);
        const Interpreter paper = interpret(*profile, read(dir + name + ".prn"));
        EXPECT_EQ(text_grid(paper.pages(), paper.warnings()), read(dir + name + ".txt"));
    }
    for (Profile p : {Profile::Plain, Profile::Epson, Profile::Diablo}) {
        EXPECT_GE(std::count(covered.begin(), covered.end(), p), 2) << profile_name(p);
    }
}

}  // namespace
}  // namespace ks::paper
