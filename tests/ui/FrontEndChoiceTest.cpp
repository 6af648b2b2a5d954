#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/ScopedEnv.h"
#include "platform/RunProgram.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/FrontEndChoice.h"

using platform::ui::chooseFrontEnd;
using platform::ui::FrontEndKind;

TEST(FrontEndChoice, VariableAndArgumentsChooseAndDisplayDecidesOtherwise) {
    struct Case {
        const char* variable;
        std::vector<std::string> arguments;
        bool display;
        bool valid;
        FrontEndKind kind;
        bool explicitChoice;
    };
    const Case cases[] = {
        {nullptr, {}, true, true, FrontEndKind::Window, false},
        {nullptr, {}, false, true, FrontEndKind::Console, false},
        {"", {}, false, true, FrontEndKind::Console, false},
        {"console", {}, true, true, FrontEndKind::Console, true},
        {"window", {}, false, true, FrontEndKind::Window, true},
        {"window", {"--console"}, true, true, FrontEndKind::Console, true},
        {nullptr, {"--window"}, false, true, FrontEndKind::Window, true},
        {"tty", {}, true, false, FrontEndKind::Window, false},
        {nullptr, {"--verbose"}, true, false, FrontEndKind::Window, false},
        {nullptr, {"console"}, true, false, FrontEndKind::Window, false},
    };
    for (const auto& c : cases) {
        auto choice = chooseFrontEnd("FERROVANE_FRONTEND", c.variable, c.arguments, c.display);
        SCOPED_TRACE(c.variable != nullptr ? c.variable : "(unset)");
        EXPECT_EQ(choice.valid, c.valid);
        if (!c.valid) {
            EXPECT_FALSE(choice.error.empty());
            continue;
        }
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_EQ(choice.explicitChoice, c.explicitChoice);
    }
}

TEST(FrontEndChoice, BadValueNamesTheVariable) {
    auto choice = chooseFrontEnd("FERROVANE_FRONTEND", "tty", {}, true);
    EXPECT_NE(choice.error.find("FERROVANE_FRONTEND"), std::string::npos);
    EXPECT_NE(choice.error.find("tty"), std::string::npos);
}

namespace {

class CountingApp : public CWinApp {
public:
    bool StartUp() override {
        ++startUps;
        return false;
    }
    int startUps = 0;
};

}  // namespace

TEST(RunProgram, RefusesABadChoiceWithStatus2AndNamesTheProgram) {
    struct Case {
        const char* legend;
        const char* variable;
        std::vector<std::string> arguments;
        const char* said;
    };
    const Case cases[] = {
        {"unknown argument", nullptr, {"--bogus"}, "Quarlen: unknown argument \"--bogus\""},
        {"unknown variable value", "both", {}, "Quarlen: QUARLEN_FRONTEND must be \"console\" or \"window\""},
        {"an argument wins, but a bad value is still refused", "both", {"--console"}, "QUARLEN_FRONTEND must be"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        testing_support::ScopedEnv variable("QUARLEN_FRONTEND", c.variable);
        std::vector<std::string> words = {"quarlen"};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        CountingApp app;
        testing::internal::CaptureStderr();
        int status = platform::runProgram(app, static_cast<int>(words.size()), argv.data(), "Quarlen", "QUARLEN_FRONTEND");
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 2);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(app.startUps, 0);
    }
}
