// SPDX-License-Identifier: GPL-2.0-or-later
// The dialog layer on its own: a small dialog of its own template on the test front end.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/UserActions.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CDataExchange.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CFileDialog.h"
#include "platform/ui/CProgressCtrl.h"
#include "platform/ui/FrontEnd.h"
#include "tests/support/TestFrontEnd.h"

using namespace platform::ui;
using testing_support::TestFrontEnd;

namespace {

// Control ids of the small template. The test front end's log names controls by these numbers, as
// in "text 20" for NameEdit and "progress 40" for Bar.
constexpr int GoButton = 10;
constexpr int HiddenButton = 11;
constexpr int OffButton = 12;
constexpr int NameEdit = 20;
constexpr int Choice = 30;
constexpr int Plain = 31;
constexpr int Bar = 40;

const DialogTemplate& smallTemplate() {
    // A function-local static is initialised once, which the language makes thread-safe, so each
    // call returns the same template object.
    static const DialogTemplate t = [] {
        DialogTemplate d;
        d.id = 7;
        d.caption = L"Small";
        d.rect = {0, 0, 100, 60};
        d.styles = DialogStyle::Visible;
        // Each row gives id, kind, caption, rect and style flags, then the visible and enabled
        // flags. The tests below show HiddenButton starting hidden and OffButton starting
        // disabled.
        d.controls = {
            {GoButton, ControlKind::PushButton, L"&Go", {1, 1, 20, 10}, ControlStyle::TabStop, true, true},
            {HiddenButton, ControlKind::PushButton, L"Hidden", {1, 12, 20, 10}, 0, false, true},
            {OffButton, ControlKind::PushButton, L"Off", {1, 24, 20, 10}, 0, true, false},
            {NameEdit, ControlKind::Edit, L"initial", {30, 1, 40, 10}, ControlStyle::Border, true, true},
            {Choice, ControlKind::ComboBox, L"", {30, 12, 40, 30}, ControlStyle::Sorted | ControlStyle::DropDown, true, true},
            {Plain, ControlKind::ComboBox, L"", {30, 24, 40, 30}, ControlStyle::DropDown, true, true},
            {Bar, ControlKind::ProgressBar, L"", {1, 40, 90, 8}, 0, true, true},
        };
        // Choice's items are added as pear, Apple, fig. With the Sorted style the combo holds them
        // as Apple, fig, pear, which the first test checks.
        d.initData = {{Choice, L"pear"}, {Choice, L"Apple"}, {Choice, L"fig"}};
        return d;
    }();
    return t;
}

// A dialog over the small template that counts Go presses and data exchanges, so the tests can see
// what got through to it.
class SmallDialog : public CDialog {
public:
    SmallDialog() : CDialog(smallTemplate()) {
        // The handler only counts, so the tests can tell whether a press reached it.
        OnButton(GoButton, [this] { ++goPresses; });
    }
    // Binds NameEdit to name and Choice to choice. The direction comes from the CDataExchange:
    // UpdateData(true) reads the controls into the fields, and UpdateData(false) writes the fields
    // out.
    void DoDataExchange(CDataExchange& dx) override {
        ++exchanges;
        dx.Text(NameEdit, name);
        dx.ComboText(Choice, choice);
    }
    // The base runs first, so the controls exist and the fields are loaded. Calling EndDialog(42)
    // here ends the dialog before any modal loop starts.
    bool OnDialogInit() override {
        CDialog::OnDialogInit();
        if (endDuringInit) EndDialog(42);
        return true;
    }

    // These start different from the template. At init "field" replaces the edit's "initial", and
    // "FIG" selects item "fig" (index 1) although its case differs.
    std::wstring name = L"field";
    std::wstring choice = L"FIG";
    int goPresses = 0;
    int exchanges = 0;
    bool endDuringInit = false;
};

class DialogLayer : public ::testing::Test {
protected:
    // Installing in SetUp and removing in TearDown keeps the front end to one test. TearDown then
    // requires that no control call came from a thread other than the window thread.
    void SetUp() override { installFrontEnd(&ui); }
    void TearDown() override {
        installFrontEnd(nullptr);
        EXPECT_EQ(ui.callsOffTheWindowThread(), std::vector<std::string>{});
    }
    TestFrontEnd ui;
};

// A field bound to a control the template lacks: the exchange fails whichever way it goes.
class BrokenExchangeDialog : public SmallDialog {
public:
    // Id 99 is not in the template, so after the valid fields are exchanged this binding makes the
    // whole exchange fail in either direction.
    void DoDataExchange(CDataExchange& dx) override {
        SmallDialog::DoDataExchange(dx);
        dx.Text(99, missing);
    }
    std::wstring missing;
};

}  // namespace

TEST_F(DialogLayer, InitialisationFillsTheSortedComboAndLoadsTheFields) {
    SmallDialog dialog;
    ui.onModal([](TestFrontEnd& ui) {
        EXPECT_EQ(ui.control(Choice).items, (std::vector<std::wstring>{L"Apple", L"fig", L"pear"}));
        // The field matches an item whatever its case.
        EXPECT_EQ(ui.control(Choice).selected, 1);
        EXPECT_EQ(ui.text(Choice), L"fig");
        EXPECT_EQ(ui.text(NameEdit), L"field");
        ui.cancelCommand();
    });
    EXPECT_EQ(dialog.DoModal(), IdCancel);
    // The filter keeps only the create entry; "shown" follows from the template's Visible style.
    EXPECT_EQ(ui.logOf({"create"}), std::vector<std::string>{"create 7 shown"});
}

TEST_F(DialogLayer, OkCommandCopiesControlsIntoFieldsAndCancelDoesNot) {
    struct Case {
        const char* name;
        // act is a pointer to a TestFrontEnd member, called as (ui.*c.act)() inside the modal run.
        void (TestFrontEnd::*act)();
        int result;
        std::wstring nameAfter;
    };
    const Case cases[] = {
        {"OK", &TestFrontEnd::okCommand, IdOk, L"typed"},
        {"Cancel", &TestFrontEnd::cancelCommand, IdCancel, L"field"},
        {"close", &TestFrontEnd::closeRequest, IdCancel, L"field"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmallDialog dialog;
        ui.onModal([&](TestFrontEnd& ui) {
            // The text is typed before the command. Only OK runs the exchange that carries "typed"
            // into name; Cancel and the close request leave "field".
            dialog.GetDlgItem(NameEdit)->SetWindowText(L"typed");
            (ui.*c.act)();
        });
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(dialog.name, c.nameAfter);
    }
}

TEST_F(DialogLayer, OkKeepsTheDialogOpenWhenTheControlsDoNotGoIntoTheFields) {
    BrokenExchangeDialog dialog;
    ui.onModal([&](TestFrontEnd& ui) {
        ui.okCommand();
        // A failed exchange keeps the dialog open, so Cancel is still needed to end it.
        EXPECT_FALSE(ui.ended()) << "OK ended the dialog although the exchange failed";
        ui.cancelCommand();
    });
    EXPECT_EQ(dialog.DoModal(), IdCancel);
    // Even after the modal run the exchange still fails, because id 99 never exists.
    EXPECT_FALSE(dialog.UpdateData(true));
}

TEST_F(DialogLayer, AChangeThatAltersNothingReachesNoFrontEnd) {
    // Each row sets a control to what it holds already; the front end hears of none of them.
    struct Case {
        const char* legend;
        std::function<void(SmallDialog&)> act;
    };
    // dynamic_cast yields null if the control at Bar is not a progress control.
    auto bar = [](SmallDialog& d) { return dynamic_cast<CProgressCtrl*>(d.GetDlgItem(Bar)); };
    const Case cases[] = {
        {"the same text", [](SmallDialog& d) { d.GetDlgItem(NameEdit)->SetWindowText(L"field"); }},
        {"enabling an enabled button", [](SmallDialog& d) { d.GetDlgItem(GoButton)->EnableWindow(true); }},
        {"disabling a disabled button", [](SmallDialog& d) { d.GetDlgItem(OffButton)->EnableWindow(false); }},
        {"hiding a hidden button", [](SmallDialog& d) { d.GetDlgItem(HiddenButton)->ShowWindow(false); }},
        {"the fields into the controls again", [](SmallDialog& d) { d.UpdateData(false); }},
        {"the position it has", [&](SmallDialog& d) { bar(d)->SetPos(0); }},
        {"the range it has", [&](SmallDialog& d) { bar(d)->SetRange(0, 100); }},
        {"the step it has", [&](SmallDialog& d) { bar(d)->SetStep(10); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        SmallDialog dialog;
        ui.onModal([&](TestFrontEnd& ui) {
            // Clearing drops what creation logged, so the empty-log check covers only the act.
            ui.clearLog();
            c.act(dialog);
            EXPECT_EQ(ui.log(), std::vector<std::string>{});
            // A change that does alter something still goes out, as one line of what changed.
            dialog.GetDlgItem(NameEdit)->SetWindowText(L"other");
            // A real change logs exactly one line, naming control 20 and its new text.
            EXPECT_EQ(ui.log(), std::vector<std::string>{"text 20 \"other\""});
            ui.cancelCommand();
        });
        dialog.DoModal();
    }
}

TEST_F(DialogLayer, ComboTextMatchesItemsIgnoringCaseOrGoesIntoTheEditPart) {
    SmallDialog dialog;
    ui.onModal([&](TestFrontEnd& ui) {
        // "kiwi" matches no item, so the selection is -1 and the text goes into the edit part.
        dialog.choice = L"kiwi";
        dialog.UpdateData(false);
        EXPECT_EQ(ui.control(Choice).selected, -1);
        EXPECT_EQ(ui.text(Choice), L"kiwi");
        dialog.choice = L"APPLE";
        dialog.UpdateData(false);
        EXPECT_EQ(ui.control(Choice).selected, 0);
        // The item's own text is shown and read back, not the field's spelling.
        dialog.UpdateData(true);
        EXPECT_EQ(dialog.choice, L"Apple");
        ui.cancelCommand();
    });
    dialog.DoModal();
}

TEST_F(DialogLayer, UnsortedComboKeepsTheOrderOfAdding) {
    SmallDialog dialog;
    ui.onModal([&](TestFrontEnd& ui) {
        auto* combo = dynamic_cast<CComboBox*>(dialog.GetDlgItem(Plain));
        ASSERT_NE(combo, nullptr);
        // AddString returns the new item's index. Without Sorted the item is appended, so "a"
        // lands after "b".
        EXPECT_EQ(combo->AddString(L"b"), 0);
        EXPECT_EQ(combo->AddString(L"a"), 1);
        EXPECT_EQ(ui.control(Plain).items, (std::vector<std::wstring>{L"b", L"a"}));
        ui.cancelCommand();
    });
    dialog.DoModal();
}

TEST_F(DialogLayer, ProgressBarKeepsItsPositionInRangeAndStartsOverPastTheEnd) {
    SmallDialog dialog;
    ui.onModal([&](TestFrontEnd& ui) {
        auto* bar = dynamic_cast<CProgressCtrl*>(dialog.GetDlgItem(Bar));
        ASSERT_NE(bar, nullptr);
        bar->SetRange(0, 100);
        // SetPos returns the old position 0 and clamps 150 to the upper end, 100.
        EXPECT_EQ(bar->SetPos(150), 0);
        EXPECT_EQ(bar->GetPos(), 100);
        bar->SetPos(80);
        // SetStep returns the old step. Then StepIt returns the position before the step and moves
        // 80 + 15 = 95.
        EXPECT_EQ(bar->SetStep(15), 10);
        EXPECT_EQ(bar->StepIt(), 80);
        EXPECT_EQ(bar->GetPos(), 95);
        // The next step gives 95 + 15 = 110, past the upper end, so the position starts over at
        // the lower end, 0.
        EXPECT_EQ(bar->StepIt(), 95);
        EXPECT_EQ(bar->GetPos(), 0);
        bar->SetPos(60);
        // Narrowing the range to 0–50 pulls the position of 60 down to 50.
        bar->SetRange(0, 50);
        EXPECT_EQ(ui.control(Bar).position, 50);
        ui.cancelCommand();
    });
    dialog.DoModal();
    // One progress line per position change: 150→100, 80, 95, 0, 60, and 50 from the range clamp.
    // SetRange and SetStep add no progress line of their own.
    EXPECT_EQ(ui.logOf({"progress"}),
              (std::vector<std::string>{"progress 40 100", "progress 40 80", "progress 40 95", "progress 40 0",
                                        "progress 40 60", "progress 40 50"}));
}

TEST_F(DialogLayer, OnlyShownEnabledButtonsReachTheirHandlers) {
    // The front end reports every press; the dialog drops those the user could not have made.
    struct Case {
        const char* legend;
        bool visible;
        bool enabled;
        int presses;
    };
    const Case cases[] = {
        {"shown and enabled", true, true, 1},
        {"hidden", false, true, 0},
        {"disabled", true, false, 0},
        {"hidden and disabled", false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        SmallDialog dialog;
        ui.onModal([&](TestFrontEnd& ui) {
            // Both flags are set inside the modal run, before the press, so each case starts from
            // the shown, enabled template button.
            dialog.GetDlgItem(GoButton)->ShowWindow(c.visible);
            dialog.GetDlgItem(GoButton)->EnableWindow(c.enabled);
            ui.press(GoButton);
            ui.cancelCommand();
        });
        // Read before DoModal, because the press happens inside the modal run.
        const uint64_t actionsBefore = platform::userActionCount();
        dialog.DoModal();
        EXPECT_EQ(dialog.goPresses, c.presses);
        // A press that counts starts a new try for the user: a failed open is explained afresh.
        EXPECT_EQ(platform::userActionCount() - actionsBefore, static_cast<uint64_t>(c.presses));
    }
}

TEST_F(DialogLayer, DialogEndedDuringInitialisationNeverEntersTheLoop) {
    SmallDialog dialog;
    dialog.endDuringInit = true;
    // DoModal returns EndDialog's 42 from initialisation. No modal entry is logged, yet the window
    // is still destroyed once.
    EXPECT_EQ(dialog.DoModal(), 42);
    EXPECT_TRUE(ui.logOf({"modal"}).empty());
    EXPECT_EQ(ui.logOf({"destroy"}).size(), 1u);
}

TEST_F(DialogLayer, CloseRequestPostedFromAnotherThreadArrivesThroughTheLoop) {
    SmallDialog dialog;
    ui.onModal([&](TestFrontEnd& ui) {
        // Joined before the check, so the request has been posted but not handled. The close takes
        // effect only when serve runs the loop, which reports one item served.
        std::thread poster([&] { dialog.PostCloseRequest(); });
        poster.join();
        EXPECT_FALSE(ui.ended());
        EXPECT_EQ(ui.serve(), 1);
        EXPECT_TRUE(ui.ended());
    });
    EXPECT_EQ(dialog.DoModal(), IdCancel);
}

TEST_F(DialogLayer, ControlCallsFromAnotherThreadRunOnTheWindowThread) {
    SmallDialog dialog;
    ui.onModal([&](TestFrontEnd& ui) {
        ui.clearLog();
        std::atomic<bool> finished{false};
        // The worker's SetWindowText is carried out on the window thread. serveUntil keeps serving
        // until the worker sets finished, giving up after 20 seconds.
        std::thread worker([&] {
            dialog.GetDlgItem(NameEdit)->SetWindowText(L"from worker");
            finished = true;
        });
        EXPECT_TRUE(ui.serveUntil([&] { return finished.load(); }, std::chrono::seconds(20)));
        worker.join();
        EXPECT_EQ(ui.text(NameEdit), L"from worker");
        // Made by the window thread's loop, not by the worker: the front end is the window thread's.
        EXPECT_EQ(ui.log(), std::vector<std::string>{"text 20 \"from worker\""});
        ui.cancelCommand();
    });
    dialog.DoModal();
}

// changesBetween yields a bit set of the parts that differ between two states. Lower end, upper
// end and step all map to the single Range bit.
TEST(ControlChanges, NameEveryPartThatDiffersAndNothingElse) {
    namespace Part = ControlChange;
    struct Case {
        const char* legend;
        std::function<void(ControlState&)> change;
        ControlChanges expected;
    };
    const Case cases[] = {
        {"nothing", [](ControlState&) {}, 0},
        {"text", [](ControlState& s) { s.text = L"x"; }, Part::Text},
        {"hidden", [](ControlState& s) { s.visible = false; }, Part::Visible},
        {"disabled", [](ControlState& s) { s.enabled = false; }, Part::Enabled},
        {"an item", [](ControlState& s) { s.items = {L"COM1"}; }, Part::Items},
        {"the selection", [](ControlState& s) { s.selected = 0; }, Part::Selected},
        {"the lower end", [](ControlState& s) { s.lower = 5; }, Part::Range},
        {"the upper end", [](ControlState& s) { s.upper = 50; }, Part::Range},
        {"the step", [](ControlState& s) { s.step = 1; }, Part::Range},
        {"the position", [](ControlState& s) { s.position = 7; }, Part::Position},
        {"an item picked: text and selection",
         [](ControlState& s) {
             // Picking an item changes two parts at once, so both bits are set.
             s.text = L"COM1";
             s.selected = 0;
         },
         Part::Text | Part::Selected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        // A default ControlState is the baseline, and each case changes only a copy, so the
        // expected bits name just that case's edits.
        const ControlState before;
        ControlState after = before;
        c.change(after);
        EXPECT_EQ(changesBetween(before, after), c.expected);
    }
}

// ParseFilter splits description|pattern pairs; JoinFilter writes them back, always ending in "||"
// when there is at least one pair.
TEST(FileDialogFilter, SplitsDescriptionsFromPatternsAndJoinsThemBack) {
    // joined: the list written back as the console and the tests show it.
    struct Case {
        std::wstring filter;
        std::vector<FileFilter> filters;
        std::wstring joined;
    };
    const Case cases[] = {
        {L"Binary Files (*.bin)|*.bin|All Files (*.*)|*.*||",
         {{L"Binary Files (*.bin)", L"*.bin"}, {L"All Files (*.*)", L"*.*"}},
         L"Binary Files (*.bin)|*.bin|All Files (*.*)|*.*||"},
        {L"Hitachi Files (*.s)|*.s|Motorola Files (*.s3)|*.s3|All Files (*.*)|*.*||",
         {{L"Hitachi Files (*.s)", L"*.s"}, {L"Motorola Files (*.s3)", L"*.s3"}, {L"All Files (*.*)", L"*.*"}},
         L"Hitachi Files (*.s)|*.s|Motorola Files (*.s3)|*.s3|All Files (*.*)|*.*||"},
        {L"Text|*.txt", {{L"Text", L"*.txt"}}, L"Text|*.txt||"},                 // no closing "||"
        {L"Text|*.txt||ignored|*.x||", {{L"Text", L"*.txt"}}, L"Text|*.txt||"},  // "||" ends the list
        // a lone description is left out
        {L"Dangling|*.a|Description only||", {{L"Dangling", L"*.a"}}, L"Dangling|*.a||"},
        {L"", {}, L"|"},
    };
    // Both directions are checked per case, so the joined form is what ParseFilter's result writes
    // back, not the input.
    for (const auto& c : cases) {
        EXPECT_EQ(CFileDialog::ParseFilter(c.filter), c.filters);
        EXPECT_EQ(CFileDialog::JoinFilter(c.filters), c.joined);
    }
}
