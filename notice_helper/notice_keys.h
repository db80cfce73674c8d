// The window's keys: Enter and Esc acknowledge, Ctrl+C and Ctrl+Insert
// copy, the arrows, Page Up and Down, Home and End scroll.
#pragma once

#include "notice_helper/shown_notice.h"

namespace tovrel::helper {

void ConnectKeys(Notice& notice);

}  // namespace tovrel::helper
