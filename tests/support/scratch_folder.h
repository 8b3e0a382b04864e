// A folder of its own for one test or one benchmark run, removed at its end unless it is to be
// kept for a look after a failure. It holds the drives root that the program is given
// ($KVNET_DRIVES), logs, reports and lines.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

class ScratchFolder {
public:
    // A new folder in the system's temporary folder, its name beginning with `prefix`.
    explicit ScratchFolder(const std::string &prefix = "gkm72-test");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    bool Ok() const { return !root_.empty(); }
    // A path below the folder (the folder itself for "").
    std::filesystem::path Path(const std::string &relative = {}) const;
    // The drives root, and where "C:\<relative>" lies in it (relative with slashes).
    std::filesystem::path Drives() const { return Path("drives"); }
    std::filesystem::path DriveC(const std::string &relative = {}) const;
    // The family's shared data folder on Windows 6.x ("C:\ProgramData\KALVERO SoftWare Data"),
    // and the program's configuration file in it.
    std::filesystem::path DataFolder() const;
    std::filesystem::path ProgramConfig() const { return DataFolder() / "GKM72.kfg"; }

    // The link configuration ("C:\KVNet20.Kfg"), by default one that asks no question, so that
    // the program takes the port it is given.
    void WriteLinkConfig(const std::string &text = "#CzyPytacOPolaczenie NIE\n") const;
    // A link configuration naming the relay on loopback port `port`, which asks no question:
    // the program started without a port word goes through that relay.
    void WriteRelayLinkConfig(int port) const;
    // The program's configuration file.
    void WriteProgramConfig(const std::string &text) const;

    // Leaves the folder in place at the end.
    void Keep() { keep_ = true; }

private:
    std::filesystem::path root_;
    bool keep_ = false;
};

}  // namespace testsupport
