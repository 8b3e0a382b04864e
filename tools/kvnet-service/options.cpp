#include "options.h"

#include "cli/cli.h"

namespace kvnetservice {
namespace {

gkmcli::ProgramText ProgramText() {
    std::vector<gkmcli::EnvironmentVariable> environment = gkmcli::RuntimeEnvironment();
    environment.push_back({"KVNET_SERVICE_TOUR",
                           "a folder: instead of waiting for a user, visit the "
                           "dialogs, save a picture of each and a report there, and end"});
    environment.push_back({"KVNET_SERVICE_TOUR_DIALOGS",
                           "the dialogs the tour visits, in order, separated by "
                           "commas: port, id, editor, modemconfig, modemconnect "
                           "(default port,id,editor)"});
    return {
        .name = "kvnet-service",
        .forms = {"[QT OPTION]...", "--help | --version"},
        .summary =
            "The KVNet20 library's dialogs for a service technician. Opens the link as the\n"
            "link configuration C:\\KVNet20.Kfg says (asking for the link type when the file\n"
            "asks for that) and offers, from a main window, the port choice, the ID\n"
            "assignment, the input/output editor, the service password and the modem\n"
            "dialogs.",
        .environment = std::move(environment),
        .epilogue = "Exit status:\n"
                    "  0    the window was closed\n"
                    "  1    the user interface cannot start (no display)\n"
                    "  2    a bad option of the program's own\n"
                    "  5    a panel cannot be loaded (the port choice ends the program that way\n"
                    "       too)",
        .shortHelp = false,
    };
}

}  // namespace

std::optional<int> ParseOptions(int argc, char *argv[], RelayTlsFiles &relayTls) {
    CLI::App app;
    app.allow_extras();
    const auto fileOption = [&app](const char *name, std::string &into, const char *help) {
        return gkmcli::AddValueOption(
            app, name, "FILE", "a file name",
            [&into](const std::string &value) {
                into = value;
                return !value.empty();
            },
            help);
    };
    CLI::Option *ca = fileOption("--relay-tls-ca", relayTls.caFile,
                                 "speak TLS to the relay server and trust its certificate only "
                                 "when this CA (PEM) signed it and it names the configured server");
    CLI::Option *certificate = fileOption("--relay-tls-cert", relayTls.certificateFile,
                                          "this station's certificate for the relay (PEM)");
    CLI::Option *key =
        fileOption("--relay-tls-key", relayTls.keyFile, "the key of --relay-tls-cert (PEM)");
    certificate->needs(ca)->needs(key);
    key->needs(certificate);
    gkmcli::DescribeProgram(app, ProgramText());
    return gkmcli::ParseCommandLine(app, argc, argv, 2);
}

}  // namespace kvnetservice
