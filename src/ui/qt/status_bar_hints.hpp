#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QStatusBar;
class QWidget;

namespace kerno {

// Hints reach the user through the status bar only, never as tooltips: the bar shows the hint
// of the control under the pointer. A disabled control shows nothing, as does any place without
// a hint of its own.
class StatusBarHints : public QObject {
  Q_OBJECT

 public:
  explicit StatusBarHints(QStatusBar& bar);

  void Add(QWidget& control, const QString& hint);
  QString HintOf(const QWidget& control) const { return hints_.value(&control); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowHintOf(const QWidget& control);

  QStatusBar& bar_;
  QHash<const QWidget*, QString> hints_;
};

}  // namespace kerno
