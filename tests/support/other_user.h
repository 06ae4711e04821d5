#pragma once

// Permissions only bind a user who is not root: a test run as root gives the folder to an
// unprivileged user and takes that user's identity (the effective one, which the engine and
// the file system check) for its life. As any other user nothing changes.

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace kwitotest {

class AsOtherUser {
public:
    explicit AsOtherUser(const std::string& folder) {
        if (::geteuid() != 0) {
            return;
        }
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            (void)::lchown(it->path().c_str(), kNobody, kNobody);
        }
        (void)::lchown(folder.c_str(), kNobody, kNobody);
        switched_ = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
    }
    ~AsOtherUser() {
        if (switched_) {
            (void)::seteuid(0);
            (void)::setegid(0);
        }
    }
    AsOtherUser(const AsOtherUser&) = delete;
    AsOtherUser& operator=(const AsOtherUser&) = delete;

private:
    static constexpr uid_t kNobody = 65534;
    bool switched_ = false;
};

} // namespace kwitotest
