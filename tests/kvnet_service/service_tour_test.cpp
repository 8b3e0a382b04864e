// kvnet-service as a technician uses it, run by its guided tour (offscreen, no one at the
// panels): against the coordinator simulator it opens the port choice, the ID assignment and the
// input/output editor, against the modem simulator the two modem dialogs; a picture of the
// window and of every dialog is kept in "kvnet_service_pictures" in this suite's build folder,
// wherever the tests are started from, so that no run leaves pictures in the source tree.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/pseudo_terminal.h"
#include "tests/support/relay_process.h"
#include "tests/support/simulator_process.h"
#include "tests/support/test_certificates.h"
#include "tests/support/tool_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: these bound a hang, they do not measure speed.
constexpr auto kStartWait = 10s;
constexpr auto kTourWait = 90s;

// Starts the program `name` of the build with its stderr in `errors`; its stdout comes through
// a pipe.
bool StartProgram(testsupport::ToolProcess &program, const std::string &name,
                  const std::vector<std::string> &arguments, const fs::path &errors) {
    return program.StartTool(name, arguments, {.stderrPath = errors.string()});
}

// The tour's report: its lines by their first field (the last line of each kind).
std::map<std::string, std::string> ReadReport(const fs::path &file) {
    std::map<std::string, std::string> report;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const auto tab = line.find('\t');
        std::string key = line.substr(0, tab);
        std::string rest = tab == std::string::npos ? "" : line.substr(tab + 1);
        if (key == "outcome") {
            const auto second = rest.find('\t');
            key += " " + rest.substr(0, second);
            rest = rest.substr(second + 1);
        }
        report[key] = rest;
    }
    return report;
}

std::string ReadAll(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool IsPicture(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    char signature[8] = {};
    in.read(signature, sizeof signature);
    return in && std::string(signature + 1, 3) == "PNG" && fs::file_size(file) > 1000;
}

// Where the pictures of the case `caseName` are kept.
fs::path PicturesFolder(const std::string &caseName) {
    return fs::path(GKM72_TEST_OUTPUT_DIR) / "kvnet_service_pictures" / caseName;
}

class ServiceTour : public ::testing::Test {
protected:
    void SetUp() override {
        const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
        pictures_ = PicturesFolder(test->name());
        fs::remove_all(pictures_);
        fs::create_directories(pictures_);
        scratch_ = fs::temp_directory_path() /
                   ("kvnet_service_" + std::to_string(::getpid()) + "_" + test->name());
        fs::remove_all(scratch_);
        fs::create_directories(scratch_ / "drives" / "c");
        previous_ = fs::current_path();
        fs::current_path(scratch_);  // the panel-state files land here
        setenv("KVNET_DRIVES", (scratch_ / "drives").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("KVNET_SERVICE_TOUR", pictures_.c_str(), 1);
        for (int port = 1; port <= 4; ++port) {
            setenv(("KVNET_COM" + std::to_string(port)).c_str(), (scratch_ / "missing").c_str(), 1);
        }
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(scratch_);
    }

    void WriteLinkConfig(const std::string &content) {
        std::ofstream(scratch_ / "drives" / "c" / "KVNet20.Kfg", std::ios::binary) << content;
    }

    // Runs the tour over `dialogs`, with the program's `arguments`; its exit code.
    int RunTour(const std::string &dialogs, const std::vector<std::string> &arguments = {}) {
        setenv("KVNET_SERVICE_TOUR_DIALOGS", dialogs.c_str(), 1);
        testsupport::ToolProcess service;
        if (!StartProgram(service, "kvnet-service", arguments, scratch_ / "kvnet-service.err"))
            return -2;
        return service.WaitForExit(kTourWait);
    }

    std::map<std::string, std::string> Report() const { return ReadReport(pictures_ / "tour.txt"); }
    const fs::path &Pictures() const { return pictures_; }
    const fs::path &Scratch() const { return scratch_; }

private:
    fs::path pictures_;
    fs::path scratch_;
    fs::path previous_;
};

const char kDirectLinkOnPort1[] =
    "#TypLacza PolaczenieBezposrednieRS\n#NrZlaczaRS 1\n#CzyPytacOPolaczenie NIE\n";

// Started from the top of the source tree (or anywhere else), the tour keeps its pictures in
// the build folder.
TEST(ServiceTourPictures, GoToTheBuildFolderWhereverTheTestsAreStarted) {
    const fs::path previous = fs::current_path();
    const fs::path elsewhere =
        fs::temp_directory_path() / ("kvnet_service_cwd_" + std::to_string(::getpid()));
    fs::create_directories(elsewhere);
    fs::current_path(elsewhere);
    const fs::path folder = PicturesFolder("Case");
    fs::current_path(previous);
    fs::remove_all(elsewhere);
    EXPECT_EQ(fs::relative(folder, elsewhere).string().rfind("..", 0), 0u) << folder;
    EXPECT_EQ(fs::relative(folder, GKM72_TEST_OUTPUT_DIR), fs::path("kvnet_service_pictures/Case"));
}

TEST_F(ServiceTour, LibraryDialogsOpenOnASimulatedCoordinator) {
    testsupport::SimulatorProcess sim;
    ASSERT_TRUE(sim.StartSimulator(
        {.arguments = {"--quiet", "--meters", "0", "--service-turnaround", "0.1"},
         .log = (Scratch() / "gkm724-sim.err").string()}))
        << "the simulator did not come up";
    testsupport::MapSerialPort(1, sim.Line());
    // A free port beside it, so the port choice shows every state.
    const testsupport::PseudoTerminal free;
    ASSERT_TRUE(free.Ok());
    testsupport::MapSerialPort(3, free.Name());
    WriteLinkConfig(kDirectLinkOnPort1);

    EXPECT_EQ(RunTour("port,id,editor"), 0);
    const auto report = Report();
    EXPECT_EQ(report.at("link"), "bezpośrednie RS, COM1");
    EXPECT_EQ(report.at("outcome port"), "Wybór złącza: anulowano");
    EXPECT_EQ(report.at("id"), "40");
    EXPECT_EQ(report.at("outcome id"), "Nadawanie numeru ID: 0");
    // Written 171 and 205 at 16 after the password; read back with the table's own 18 behind.
    EXPECT_EQ(report.at("editor"), "0\t171 205 18");
    EXPECT_EQ(report.at("outcome editor"), "Edytor wejść/wyjść: 0");
    EXPECT_EQ(report.count("popup"), 0u);
    for (const char *picture : {"main.png", "port.png", "id.png", "editor.png"}) {
        EXPECT_TRUE(IsPicture(Pictures() / picture)) << picture;
    }
    EXPECT_TRUE(fs::exists(Scratch() / "KVNet_01.Gkp")) << "the editor keeps its values";
}

TEST_F(ServiceTour, ModemDialogsOpenOnASimulatedModem) {
    testsupport::ToolProcess modem;
    ASSERT_TRUE(
        StartProgram(modem, "modem-sim",
                     {"--quiet", "--product", "Service Test Modem", "--number", "0=0221234567"},
                     Scratch() / "modem-sim.err"));
    const std::string line = modem.ReadLine(kStartWait);
    ASSERT_FALSE(line.empty()) << "the modem simulator did not come up";
    testsupport::MapSerialPort(1, line);
    WriteLinkConfig(kDirectLinkOnPort1);

    EXPECT_EQ(RunTour("modemconfig,modemconnect"), 0);
    const auto report = Report();
    EXPECT_EQ(report.at("outcome modemconfig"), "Konfiguracja modemu: 0");
    EXPECT_EQ(report.at("outcome modemconnect"), "Połączenie przez modem: 4") << "cancelled";
    for (const char *picture : {"main.png", "modemconfig.png", "modemconnect.png"}) {
        EXPECT_TRUE(IsPicture(Pictures() / picture)) << picture;
    }
}

TEST_F(ServiceTour, LinkThatDoesNotOpenIsReportedAndThePortCanBeChosen) {
    WriteLinkConfig(kDirectLinkOnPort1);  // port 1's device is missing
    EXPECT_EQ(RunTour("port"), 0);
    const auto report = Report();
    EXPECT_EQ(report.at("link"), "bezpośrednie RS, COM1 (nie otwarte)");
    EXPECT_EQ(report.at("popup"), "Wystąpił błąd.\tNie można otworzyć złącza COM1.");
    EXPECT_TRUE(IsPicture(Pictures() / "port.png"));
}

// A relay in TLS with client certificates: kvnet-service reaches it with the files on its
// command line, the link configuration being the plain relay one. With an expired certificate
// the link stays closed and the popup says why.
TEST_F(ServiceTour, RelayLinkInTlsWithTheStationsCertificate) {
    testsupport::TestCertificates certificates;
    ASSERT_TRUE(certificates.Make(Scratch() / "certificates")) << certificates.Problem();
    testsupport::SimulatorProcess simulator;
    ASSERT_TRUE(simulator.StartSimulator({.arguments = {"--quiet"}}));
    testsupport::RelayProcess relay;
    const int port = relay.StartRelay(
        simulator.Line(),
        {.arguments = {"--tls-cert", certificates.server.certificate.string(), "--tls-key",
                       certificates.server.key.string(), "--tls-client-ca",
                       certificates.authority.certificate.string()}});
    ASSERT_NE(port, 0) << relay.Stderr();
    WriteLinkConfig("#TypLacza PolaczeniePrzezKVNetTCP\n#NazwaServeraKVNetTCP 127.0.0.1\n"
                    "#NrPortuTCP " +
                    std::to_string(port) + "\n#CzyPytacOPolaczenie NIE\n");
    const std::string server = "serwer KVNet20 127.0.0.1:" + std::to_string(port);
    const auto tlsOptions = [&](const testsupport::CertificateFiles &own) {
        return std::vector<std::string>{
            "--relay-tls-ca",   certificates.authority.certificate.string(),
            "--relay-tls-cert", own.certificate.string(),
            "--relay-tls-key",  own.key.string()};
    };

    EXPECT_EQ(RunTour("port", tlsOptions(certificates.client)), 0);
    EXPECT_EQ(Report().at("link"), server) << ReadAll(Scratch() / "kvnet-service.err");

    EXPECT_EQ(RunTour("port", tlsOptions(certificates.expiredClient)), 0);
    const auto report = Report();
    EXPECT_EQ(report.at("link"), server + " (nie otwarte)");
    // The reason follows the popup's first line.
    const std::string tour = ReadAll(Pictures() / "tour.txt");
    EXPECT_NE(report.at("popup").find("Brak połączenia ze serverem KVNet20."), std::string::npos)
        << tour;
    EXPECT_NE(tour.find("certificate expired"), std::string::npos) << tour;
}

TEST(ServiceCommandLine, RelayTlsCertificateAndKeyGoWithTheCa) {
    for (const auto &arguments : std::vector<std::vector<std::string>>{
             {"--relay-tls-cert", "a.crt", "--relay-tls-key", "a.key"},
             {"--relay-tls-ca", "ca.crt", "--relay-tls-cert", "a.crt"},
             {"--relay-tls-ca", "ca.crt", "--relay-tls-key", "a.key"},
         }) {
        testsupport::ToolProcess service;
        ASSERT_TRUE(service.StartTool("kvnet-service", arguments));
        EXPECT_EQ(service.WaitForExit(kStartWait), 2) << ::testing::PrintToString(arguments);
    }
}

}  // namespace
