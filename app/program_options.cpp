// gkm72's own options. They are read before anything else, so that --help, --version and
// --list-ports answer without a display, a serial line or a file. The program's words (port:N,
// associate) keep their own scan, and every word that is not an option of ours is left alone,
// without a warning: Qt takes its own from the same command line ("-platform offscreen").
#include "app/program_options.h"
#include "cli/cli.h"
#include "publish/publish.h"

#include <cstdlib>

namespace {

// Gathers what the help says beyond the options themselves: the forms, the summary, the
// environment variables and the files with the exit statuses. The text is written out by hand, so
// a changed port range, retry time, file name or exit status has to be changed here as well.
gkmcli::ProgramText ProgramText() {
    std::vector<gkmcli::EnvironmentVariable> environment = gkmcli::RuntimeEnvironment();
    // The two test variables are added behind the ones the run-time layer reports, so the help
    // lists both kinds together.
    environment.push_back({"GKM72_TEST_REPORT",
                           "for tests: popups answer themselves, and what the program "
                           "showed is written to this file at exit"});
    environment.push_back({"GKM72_TEST_SHOW_AND_RECORD",
                           "for tests: after the N-th poll, check every meter and "
                           "start recording"});
    return {
        .name = "gkm72",
        .forms = {"[--headless] [port:N | --port DEVICE] [--record] [--mqtt URL ...]", "associate",
                  "--list-ports", "--help | --version"},
        .summary =
            "Polls a GKM724 ZigBee coordinator over a serial line or a TCP relay, shows every\n"
            "VIR721 gas meter that reports and records their values to files.\n"
            "\n"
            "Words:\n"
            "  port:N                  a direct serial link on port N, 1..99 (38400 8N1, the\n"
            "                          program's ID 113, time-out 0.1 s); any letter case,\n"
            "                          the last valid one counts. Without it the link is as\n"
            "                          the link configuration C:\\KVNet20.Kfg says (which\n"
            "                          may ask for the link type).\n"
            "  associate               (any word that contains it) only append the program's\n"
            "                          record to the launcher's file, then end\n"
            "Other words are ignored; Qt takes its own from them (-platform offscreen).\n"
            "\n"
            "Without a port on the command line, the device chosen last (with --port, or in\n"
            "the port choice that a start shows when the configured port's device is not\n"
            "there) is used for a direct serial link. It is kept in \"GKM72 station.kfg\"\n"
            "beside the program's configuration. There too, \"# ResumeRecording 1\" makes a\n"
            "start resume recording, to the same files, when it was on as the last run ended.\n"
            "\n"
            "Running unattended (--headless): no display is needed or used, nothing is\n"
            "shown and no message waits for an answer: it goes to stderr and to the event\n"
            "log \"GKM72 events.log\" and takes its default answer. A start that would ask\n"
            "for a port ends with a message instead: give port:N or --port DEVICE. SIGTERM\n"
            "or SIGINT end the run within a second, also in the middle of a poll. After the\n"
            "start a lost line (device unplugged, relay restarted, coordinator silent) is\n"
            "reopened by itself, after 1 s and then up to every 5 s; the status line and\n"
            "the event log say so.\n"
            "\n"
            "Publishing (--mqtt URL, or \"# MqttUrl\" in the station settings): every record\n"
            "taken from the coordinator is published as JSON to an MQTT broker, QoS 1, on\n"
            "gkm72/<coordinator serial>/<meter short serial>/record, through a spool beside\n"
            "the configuration that keeps what the broker has not acknowledged (across an\n"
            "outage and a restart); delivery is at least once. The password is read from a\n"
            "file only its owner may read (--mqtt-password-file).",
        .environment = std::move(environment),
        .epilogue = "Files:\n"
                    "  Windows paths, on the drives under $KVNET_DRIVES, for Windows 6.1:\n"
                    "  C:\\KVNet20.Kfg          the link configuration (read only)\n"
                    "  C:\\ProgramData\\KALVERO SoftWare Data\\GKM72.kfg\n"
                    "                          the program's configuration, written at exit\n"
                    "  C:\\ProgramData\\KALVERO SoftWare Data\\serial number associates.txt\n"
                    "                          the meters' names (read only)\n"
                    "\n"
                    "Exit status:\n"
                    "  0    ended normally, or the launcher record was written\n"
                    "  1    a message was shown: a file not found, the link could not be opened\n"
                    "  2    a bad option of the program's own, or publishing settings that\n"
                    "       cannot work (said in a message)\n"
                    "  255  the user interface could not start (no display)",
        .shortHelp = false,
    };
}

}  // namespace

// Registers each option with the place its value goes to, then parses once. Nothing is stored
// while options are being registered: the flags are bound to fields of `options`, and the
// callbacks keep the pointer, so it must stay valid until the parse at the end returns. The fields
// are reset first, so an option that is not given leaves its default and not a value from an
// earlier call.
std::optional<int> Fun_ParseProgramOptions(int argc, char *argv[], ProgramOptions *options) {
    *options = ProgramOptions{};
    CLI::App app;
    // Without this the parser would take port:N, associate or a Qt option for a mistake and end
    // the program.
    app.allow_extras();
    gkmcli::AddValueOption(
        app, "--port", "DEVICE", "a device path",
        [options](const std::string &device) {
            // The callback's result tells whether the value will do: an empty device, as from
            // --port "", is refused as a bad option. `portDevice` is therefore empty after a good
            // parse only when --port was not given, and can serve as the test for that.
            options->portDevice = device;
            return !device.empty();
        },
        "a direct serial link on DEVICE (38400 8N1, the program's ID 113, time-out 0.1 s), "
        "kept for the next start; it takes the place of port:N");
    // Flags take no value, so they need no callback: the parser writes true straight into the
    // field.
    app.add_flag("--headless", options->headless,
                 "run with no display: nothing shown, messages to stderr and the event log, "
                 "where they take their default answer");
    app.add_flag("--record", options->record,
                 "start recording once the main panel is up, to the data file name used last");
    app.add_flag("--list-ports", options->listPorts,
                 "print the serial devices present, one a line, and end");
    // Publishing: each takes the place of its station setting for this run.
    struct PublishingOption {
        const char *name;
        const char *valueName;
        const char *expected;
        const char *help;
    };
    // A new publishing option needs a row here; the loop below registers it. Its value is accepted
    // unchecked unless the callback also gets a test for its name. The default of 64 in the last
    // row is only text, so it has to follow the real default by hand.
    constexpr PublishingOption kPublishingOptions[] = {
        {"--mqtt", "URL", "mqtt://host[:port] or mqtts://host[:port]",
         "publish every record to the MQTT broker at URL (mqtts: with TLS)"},
        {"--mqtt-ca", "FILE", "a file", "TLS: the CA certificate that signed the broker's"},
        {"--mqtt-cert", "FILE", "a file", "TLS: this station's client certificate"},
        {"--mqtt-key", "FILE", "a file",
         "TLS: the key of the client certificate; it must be readable by its owner only"},
        {"--mqtt-user", "NAME", "a user name", "the user name at the broker"},
        {"--mqtt-password-file", "FILE", "a file",
         "the file whose first line is the password; it must be readable by its owner only"},
        {"--mqtt-prefix", "PREFIX", publish::kTopicPrefixRule,
         "topics begin with PREFIX instead of gkm72"},
        {"--mqtt-client-id", "ID", "a client id", "the client id at the broker"},
        {"--mqtt-spool-max", "MIB", "a whole number of MiB, 1 or more",
         "the most the records waiting for the broker may take on disk (default 64)"},
    };
    for (const PublishingOption &option : kPublishingOptions) {
        // The callback runs during the parse, after this loop has ended, so it captures its own
        // copy of the name. A reference to this variable would be dangling by then.
        const std::string name = option.name;
        gkmcli::AddValueOption(
            app, name, option.valueName, option.expected,
            [options, name](const std::string &value) {
                // Only the spool size and the topic prefix are checked while parsing. The other
                // values, such as the URL and the file names, are passed on as typed, and
                // CheckPublishing tests the settings when publishing starts.
                if (name == "--mqtt-spool-max") {
                    char *end = nullptr;
                    const long mib = std::strtol(value.c_str(), &end, 10);
                    // The whole text must be a number from 1 to 1048576: "64" passes, while "64M"
                    // stops at the M and is refused, as are "0" and an empty value. A number too
                    // large for a long comes back as the largest long, which is over the limit
                    // too.
                    if (value.empty() || *end != '\0' || mib < 1 || mib > (1L << 20)) return false;
                } else if (name == "--mqtt-prefix" && !publish::IsTopicPrefix(value)) {
                    return false;
                }
                // The pair keeps the option's name with its dashes and the value as text, even for
                // the spool size, so whoever reads the list must match the full name and convert
                // the number again. A refused value returns before this and is not added.
                options->publishing.emplace_back(name, value);
                return true;
            },
            option.help);
    }
    gkmcli::DescribeProgram(app, ProgramText());
    // The flags and callbacks take effect inside this call, so `options` is filled in only once it
    // returns. The 2 is the status that the help text gives for a bad option; the two must stay
    // the same.
    return gkmcli::ParseCommandLine(app, argc, argv, 2);
}
