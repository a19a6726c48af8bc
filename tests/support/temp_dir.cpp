#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir(const std::filesystem::path& parent)
{
    const fs::path base = !parent.empty() && fs::is_directory(parent) ? parent : fs::temp_directory_path();
    // A new name of its own (made by this call, never one that was there), owner-only.
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const fs::path candidate = base / ("fpi-test-" + std::to_string(random() % 1000000000));
        std::error_code error;
        if (fs::create_directory(candidate, error)) {
            fs::permissions(candidate, fs::perms::owner_all, error);
            path_ = candidate.u8string();
        }
    }
    if (path_.empty())
        ADD_FAILURE() << "no scratch directory under " << base;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // A test may have taken its permissions away to provoke a failure.
    fs::permissions(fs::u8path(path_), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(fs::u8path(path_), ignored);
}

std::vector<std::string> filesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::u8path(dir)))
        names.push_back(entry.path().filename().u8string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace testsupport
