// The Qt backend's accounts for screen readers, where Qt's own account of
// a widget falls short: the gauge is a progress bar with a value, a link
// label a link. For the backend only.
#pragma once

#include <QAccessibleWidget>

#include "widgets/qt/Widgets.h"

namespace widgets::backend {

class GaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  GaugeAccessible(QWidget* widget, const TGauge* gauge)
      : QAccessibleWidget(widget, QAccessible::ProgressBar), gauge_(gauge) {}
  void* interface_cast(QAccessible::InterfaceType type) override;
  QString text(QAccessible::Text type) const override;
  QVariant currentValue() const override;
  void setCurrentValue(const QVariant&) override {}  // the program alone moves it
  QVariant maximumValue() const override;
  QVariant minimumValue() const override;
  QVariant minimumStepSize() const override { return 1; }

 private:
  const TGauge* gauge_;
};

// A label is plain text unless clicking it does something: then it is a
// link. Asked each time, as the click handler comes after the label.
class LabelAccessible : public QAccessibleWidget {
 public:
  explicit LabelAccessible(LabelWidget* label)
      : QAccessibleWidget(label, QAccessible::StaticText) {}
  QAccessible::Role role() const override;
  QString text(QAccessible::Text type) const override;
  QAccessible::State state() const override;
  QStringList actionNames() const override;
  void doAction(const QString& name) override;

 private:
  LabelWidget* label() const { return static_cast<LabelWidget*>(widget()); }
};

}  // namespace widgets::backend
