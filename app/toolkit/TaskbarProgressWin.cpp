// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The task-bar button's progress on Windows: the shell's task-bar list (ITaskbarList3) for the
// main window's button.
#include "app/toolkit/TaskbarProgress.h"

#include "app/toolkit/Application.h"

#include <QWidget>
#include <shobjidl.h>
#include <windows.h>

namespace kelvaro::ui::taskbar::detail {
namespace {

// Created on the first call and kept for the process; a failed creation or HrInit stays null, so
// every later Show returns at once without retrying.
ITaskbarList3* TaskbarList() {
  static ITaskbarList3* list = [] {
    ITaskbarList3* made = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                reinterpret_cast<void**>(&made))))
      return static_cast<ITaskbarList3*>(nullptr);
    if (FAILED(made->HrInit())) {
      made->Release();
      return static_cast<ITaskbarList3*>(nullptr);
    }
    return made;
  }();
  return list;
}

}  // namespace

void Show(State state, int done, int total) {
  QWidget* form = Application::MainForm();
  ITaskbarList3* list = TaskbarList();
  // Without a main window or a task-bar list there is no button to update, so nothing happens and
  // nothing fails.
  if (!form || !list) return;
  const HWND button = reinterpret_cast<HWND>(form->winId());
  switch (state) {
    case State::kNone:
      list->SetProgressState(button, TBPF_NOPROGRESS);
      break;
    case State::kProgress:
      list->SetProgressState(button, TBPF_NORMAL);
      // A total of zero or less is sent as 1, so the shell never gets an empty range: 0 of 0 goes
      // as 0 of 1.
      list->SetProgressValue(button, static_cast<ULONGLONG>(done), static_cast<ULONGLONG>(total > 0 ? total : 1));
      break;
    case State::kError:
      list->SetProgressState(button, TBPF_ERROR);
      // A full value makes the error state fill the whole button.
      list->SetProgressValue(button, 1, 1);
      break;
  }
}

}  // namespace kelvaro::ui::taskbar::detail
