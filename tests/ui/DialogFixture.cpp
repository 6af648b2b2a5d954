// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/ui/DialogFixture.h"

#include "platform/ui/FrontEnd.h"
#include "updatetool/ui/CUpdateToolDlg.h"

namespace testing_support {

void DialogFixture::SetUp() {
    LinkFixture::SetUp();
    platform::ui::installFrontEnd(&ui);
}

void DialogFixture::TearDown() {
    platform::ui::installFrontEnd(nullptr);
    // The worker's and the signal's calls reach the controls through the window thread only.
    EXPECT_EQ(ui.callsOffTheWindowThread(), std::vector<std::string>{});
    LinkFixture::TearDown();
}

void DialogFixture::useReceiverWith(const sim::Options& options) {
    useReceiver(options);
    platform::ui::installFrontEnd(&ui);
}

int DialogFixture::runDialog(std::function<void(TestFrontEnd&)> driver) {
    ui.onModal(std::move(driver));
    CUpdateToolDlg dialog;
    return dialog.DoModal();
}

}  // namespace testing_support
