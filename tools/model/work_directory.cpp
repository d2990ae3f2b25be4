#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tools/model/run.h"

namespace model {

WorkDirectory::~WorkDirectory() {
    if (path_.empty() || kept_) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

bool WorkDirectory::make(const std::string& keep, std::string& why) {
    if (!keep.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(keep, ec);
        if (ec || !std::filesystem::is_directory(keep)) {
            why = "cannot make the directory " + keep + ": " + (ec ? ec.message() : "not a directory");
            return false;
        }
        path_ = keep;
        kept_ = true;
        return true;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kelmar-model-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) {
        why = "cannot make a directory in " + name.substr(0, name.rfind('/')) + ": " + std::strerror(errno);
        return false;
    }
    path_ = name;
    return true;
}

}  // namespace model
