#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "form_inspector.hpp"
#include "ui/qt/kerno_form.hpp"

namespace kerno {

// How long a window may take to be shown or to become active, in milliseconds: the window
// manager maps it, and a loaded machine can keep the window manager from a core for seconds.
inline constexpr int kWindowShownLimit = 30000;

// A shown main window and a folder for firmware files.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;

  TKernoFormInspector Fields() const { return TKernoFormInspector(*form); }

  // Writes a file into the test's folder; returns its path.
  QString WriteFile(const QString& name, const QByteArray& content) const;
  // Chooses `path` in the open dialog and presses the open button.
  void LoadFile(const QString& path);
  // Opens the port list, which runs the discovery first, and closes it again.
  void DropDown();

  QTemporaryDir folder;
  std::unique_ptr<TKernoForm> form;
};

// `size` bytes that vary, XON and XOFF among them.
QByteArray TestImage(int size);

}  // namespace kerno
