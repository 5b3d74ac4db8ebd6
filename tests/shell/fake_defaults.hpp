#pragma once
// Puts a fake `defaults` tool first on the search path while alive, so the
// appearance check that ends a resize answers without the desktop.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace trelvo::test {

class FakeDefaultsOnPath {
public:
    // `script` is the tool's shell body, e.g. "echo Dark".
    explicit FakeDefaultsOnPath(const std::string& script) {
        namespace fs = std::filesystem;
        static int counter = 0;
        dir_ = fs::temp_directory_path() /
               ("trelvo-shell-defaults-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        fs::create_directories(dir_);
        std::ofstream(dir_ / "defaults") << "#!/bin/sh\n" << script << "\n";
        fs::permissions(dir_ / "defaults", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        saved_path_ = path ? path : "";
        ::setenv("PATH", (dir_.string() + ":" + saved_path_).c_str(), 1);
    }
    ~FakeDefaultsOnPath() {
        ::setenv("PATH", saved_path_.c_str(), 1);
        std::filesystem::remove_all(dir_);
    }
    FakeDefaultsOnPath(const FakeDefaultsOnPath&) = delete;
    FakeDefaultsOnPath& operator=(const FakeDefaultsOnPath&) = delete;

private:
    std::filesystem::path dir_;
    std::string saved_path_;
};

}  // namespace trelvo::test
