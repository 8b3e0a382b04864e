// Shared by the dialog tests: the user interface started once, popups scripted and logged, a
// scratch folder as the current directory (with the panel file in it, and as drive C:), a clean
// link state, and the steps a test takes while a dialog waits for the user.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/control_values.h"

#include "NET20/KVNet20.h"
#include "platform/platform.h"
#include "platform/test_seams.h"

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // What the user does while a dialog waits: each step runs in one of its waits and must
    // end in exactly one commit (the step returns the Simulate* result; a failure closes the
    // dialog through `closeControl`, so a broken test cannot hang).
    using Step = std::function<int(int panel)>;
    static void QueueSteps(std::vector<Step> steps, int closeControl);

    // A direct link on `port` to a peer's pseudo-terminal slave.
    static void OpenDirectLink(int port, const std::string &device, double timeOutSeconds);

    const std::filesystem::path &Scratch() const { return scratch_; }
    std::filesystem::path PanelFile() const { return scratch_ / "KVNet20G.Uir"; }

private:
    std::filesystem::path scratch_;
    std::filesystem::path previousDirectory_;
};

using testsupport::ControlInt;
using testsupport::ControlText;
using testsupport::Dimmed;
using testsupport::TextColour;
