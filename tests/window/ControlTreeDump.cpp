// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/window/ControlTreeDump.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/Text.h"

namespace window_tests {

namespace {

// "word key=value key="quoted \"value\"" ..." into the first word and a map.
std::map<std::string, std::string> fields(const std::string& line, std::string& word) {
    // The first word runs up to the first space, and then key=value pairs follow. A key without
    // '=' ends the parse.
    std::map<std::string, std::string> out;
    size_t at = line.find(' ');
    word = line.substr(0, at);
    while (at != std::string::npos && at < line.size()) {
        ++at;
        size_t equals = line.find('=', at);
        if (equals == std::string::npos) break;
        std::string key = line.substr(at, equals - at);
        std::string value;
        at = equals + 1;
        // For example, items="COM1","COM2" is kept as "COM1","COM2" with its quotes, while other
        // keys join their unquoted fields and keep the commas between them. The loop relies on
        // unquote moving at past each quoted field. It stops at the first field that has no quote
        // or that unquote refuses, and keeps what it has read up to that point.
        if (at < line.size() && line[at] == '"') {
            // Quoted values may repeat (combo items: "a","b"); each is read back as the front end quoted it.
            std::string field;
            std::string error;
            while (at < line.size() && line[at] == '"' && platform::unquote(line, at, field, error)) {
                value += key == "items" ? "\"" + field + "\"" : field;
                if (at < line.size() && line[at] == ',') value += line[at++];
            }
        } else {
            size_t end = line.find(' ', at);
            value = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
            // When no space follows, end is npos, and that ends the outer loop.
            at = end;
        }
        out[key] = value;
    }
    return out;
}

// A missing key arrives here as "", so sscanf assigns nothing and the ScreenRect keeps the values
// it was built with.
ScreenRect rect(const std::string& text) {
    ScreenRect r;
    std::sscanf(text.c_str(), "%d,%d,%d,%d", &r.x, &r.y, &r.width, &r.height);
    return r;
}

// An absent or empty value gives 0, while text that is not a number makes std::stoi throw.
int number(const std::map<std::string, std::string>& f, const std::string& key) {
    auto found = f.find(key);
    return found == f.end() || found->second.empty() ? 0 : std::stoi(found->second);
}

// Only the exact value "1" counts as true.
bool flag(const std::map<std::string, std::string>& f, const std::string& key) {
    auto found = f.find(key);
    return found != f.end() && found->second == "1";
}

}  // namespace

// Returns the first control with that id, or null. The pointer stays valid only while controls is
// not changed.
const DumpedControl* DumpedDialog::control(int id) const {
    for (const auto& c : controls) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

// A control line belongs to the most recent dialog, so control lines that come before any dialog
// are dropped, and lines with other words are skipped. selected and value stay at -1 unless their
// key is present. For example, selected= gives 0, while no selected key at all gives -1.
ControlTreeDump ControlTreeDump::parse(const std::string& text) {
    ControlTreeDump dump;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::string word;
        auto f = fields(line, word);
        if (word == "dialog") {
            DumpedDialog d;
            d.templateId = number(f, "template");
            d.caption = f["caption"];
            d.shown = flag(f, "shown");
            d.modal = flag(f, "modal");
            d.topMost = flag(f, "topmost");
            d.closeBox = flag(f, "closebox");
            d.icons = f["icons"];
            d.frame = rect(f["frame"]);
            std::sscanf(f["client"].c_str(), "%d,%d", &d.clientWidth, &d.clientHeight);
            dump.dialogs.push_back(d);
        } else if (word == "control" && !dump.dialogs.empty()) {
            DumpedControl c;
            c.index = number(f, "index");
            c.id = number(f, "id");
            c.kind = f["kind"];
            c.text = f["text"];
            c.shown = flag(f, "shown");
            c.enabled = flag(f, "enabled");
            c.rect = rect(f["rect"]);
            std::sscanf(f["textsize"].c_str(), "%d,%d", &c.textWidth, &c.textHeight);
            c.isDefault = flag(f, "default");
            c.items = f["items"];
            c.selected = f.count("selected") ? number(f, "selected") : -1;
            c.value = f.count("value") ? number(f, "value") : -1;
            dump.dialogs.back().controls.push_back(c);
        } else if (word == "box") {
            DumpedBox b;
            b.owned = flag(f, "owned");
            b.title = f["title"];
            b.text = f["text"];
            b.shown = flag(f, "shown");
            b.frame = rect(f["frame"]);
            dump.boxes.push_back(b);
        }
    }
    return dump;
}

// If the file cannot be read, the text is empty and the dump has no dialogs and no boxes.
ControlTreeDump ControlTreeDump::readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

// Returns the first dialog with that template id, or null.
const DumpedDialog* ControlTreeDump::dialog(int templateId) const {
    for (const auto& d : dialogs) {
        if (d.templateId == templateId) return &d;
    }
    return nullptr;
}

}  // namespace window_tests
