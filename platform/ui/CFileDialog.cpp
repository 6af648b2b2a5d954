// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ui/CFileDialog.h"

#include "platform/ui/CDialog.h"

CFileDialog::CFileDialog(const std::wstring& defaultExtension, const std::wstring& fileName, uint32_t flags,
                         const std::wstring& filter, CWnd* parent)
    : parent_(parent) {
    request_.defaultExtension = defaultExtension;
    request_.initialName = fileName;
    request_.explorerStyle = (flags & FileDialogFlag::Explorer) != 0;
    request_.filters = ParseFilter(filter);
}

std::vector<platform::ui::FileFilter> CFileDialog::ParseFilter(const std::wstring& filter) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        // Example: "Text|*.txt|All|*.*||" gives the parts Text, *.txt, All and *.*, and the empty
        // part between the two final bars stops the scan.
        size_t bar = filter.find(L'|', start);
        std::wstring part = filter.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start);
        if (part.empty()) break;  // "||" (or the end) closes the list
        parts.push_back(part);
        if (bar == std::wstring::npos) break;
        start = bar + 1;
    }
    std::vector<platform::ui::FileFilter> filters;
    // Pairs are taken two parts at a time; an odd last part, as B in "A|*.a|B", has no pattern and
    // is dropped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) filters.push_back({parts[i], parts[i + 1]});
    return filters;
}

std::wstring CFileDialog::JoinFilter(const std::vector<platform::ui::FileFilter>& filters) {
    std::wstring filter;
    for (const auto& entry : filters) filter += entry.description + L"|" + entry.pattern + L"|";
    // Each pair ends in "|" and one more closes the list, so one filter becomes "Text|*.txt||",
    // which ParseFilter reads back as long as no part is empty or contains "|".
    return filter + L"|";
}

int CFileDialog::DoModal() {
    platform::ui::WindowHandle owner = parent_ != nullptr ? parent_->windowHandle() : platform::ui::NoWindow;
    auto chosen = platform::ui::frontEnd().fileOpenDialog(owner, request_);
    // On cancel path_ keeps whatever an earlier run chose.
    if (!chosen) return IdCancel;
    path_ = *chosen;
    return IdOk;
}
