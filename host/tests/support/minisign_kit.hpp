#pragma once
// A minisign key pair made by the minisign tool for one test, in a temporary folder that is
// removed afterwards. The secret key never leaves that folder.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace orvane::testing {

class MinisignKit {
public:
    static bool available() { return std::filesystem::exists("/usr/bin/minisign"); }

    MinisignKit()
        : dir_(std::filesystem::temp_directory_path() /
               ("orvane-minisign-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++))) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        ok_ = run("minisign -G -W -p " + q("key.pub") + " -s " + q("key.sec"));
    }
    ~MinisignKit() { std::filesystem::remove_all(dir_); }
    MinisignKit(const MinisignKit&) = delete;
    MinisignKit& operator=(const MinisignKit&) = delete;

    bool ok() const { return ok_; }
    // The public key file's text.
    std::string public_key_file() const { return slurp(dir_ / "key.pub"); }

    // The signature file's text for `data`; `legacy` signs the data itself ("Ed") instead of its
    // BLAKE2b-512 digest ("ED", the tool's default).
    std::optional<std::string> sign(const std::string& data, bool legacy = false,
                                    const std::string& trusted_comment = "timestamp:1700000000\tfile:package") {
        std::ofstream(dir_ / "data", std::ios::binary | std::ios::trunc) << data;
        std::filesystem::remove(dir_ / "data.minisig");
        std::string cmd = "minisign -S " + std::string(legacy ? "-l " : "") + "-s " + q("key.sec") + " -m " + q("data") +
                          " -x " + q("data.minisig") + " -t '" + trusted_comment + "'";
        if (!run(cmd)) return std::nullopt;
        return slurp(dir_ / "data.minisig");
    }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::string q(const char* name) const { return "'" + (dir_ / name).string() + "'"; }
    static bool run(const std::string& cmd) { return std::system((cmd + " </dev/null >/dev/null 2>&1").c_str()) == 0; }
    static std::string slurp(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::filesystem::path dir_;
    bool ok_ = false;
};

}  // namespace orvane::testing
