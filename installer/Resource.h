// SPDX-License-Identifier: GPL-2.0-or-later
// Resource ids of the installer: its dialog template, icon, controls and payloads.
#pragma once

#include <cstdint>

constexpr int IDD_INSTALLER_DIALOG = 102;
constexpr int IDR_MAINFRAME = 128;  // the program icon

constexpr int IDC_INSTALL = 1000;  // the button reads "OK"
constexpr int IDC_EXIT = 1001;
constexpr int IDC_STATUS = 1002;

constexpr uint16_t IDR_LOADER_IMAGE = 129;    // type "BIN"
constexpr uint16_t IDR_UPDATE_TOOL = 130;     // type "EXE"
constexpr uint16_t IDR_FIRMWARE_IMAGE = 131;  // type "FIRMWARE"
