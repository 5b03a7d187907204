// The Qt backend's accounts for screen readers, on QAccessibleWidget and
// QAccessibleValueInterface.
#include "widgets/qt/Accessibility.h"

#include <QGroupBox>

namespace widgets::backend {
namespace {

// A control's name is its group box's caption.
QString GroupCaption(const QWidget* widget) {
  // The search starts at the parent and passes over untitled boxes, so the nearest caption wins;
  // with none the name is empty.
  for (const QWidget* at = widget->parentWidget(); at != nullptr; at = at->parentWidget()) {
    if (auto* box = qobject_cast<const QGroupBox*>(at); box && !box->title().isEmpty()) {
      return box->title();
    }
  }
  return {};
}

}  // namespace

void* GaugeAccessible::interface_cast(QAccessible::InterfaceType type) {
  // The cast matters: the value interface is the second base and lies at another address than the
  // object's start, which a void pointer could not put right later.
  if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QString GaugeAccessible::text(QAccessible::Text type) const {
  if (type == QAccessible::Name) return GroupCaption(widget());
  // The text is the percentage, while currentValue gives the raw position: at 50 in a range of
  // 0..200 a reader gets "25%" here and 50 there.
  if (type == QAccessible::Value) return QString::number(gauge_->PercentDone()) + "%";
  return QAccessibleWidget::text(type);
}

QVariant GaugeAccessible::currentValue() const { return gauge_->Progress(); }
QVariant GaugeAccessible::maximumValue() const { return gauge_->MaxValue(); }
QVariant GaugeAccessible::minimumValue() const { return gauge_->MinValue(); }

QAccessible::Role LabelAccessible::role() const {
  return label()->IsLink() ? QAccessible::Link : QAccessible::StaticText;
}

QString LabelAccessible::text(QAccessible::Text type) const {
  if (type == QAccessible::Name) return label()->text();
  return QAccessibleWidget::text(type);
}

QAccessible::State LabelAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  // Set from the same question as role and actionNames, so the three agree on whether the label is
  // a link.
  state.linked = label()->IsLink();
  return state;
}

QStringList LabelAccessible::actionNames() const {
  return label()->IsLink() ? QStringList{pressAction()} : QStringList{};
}

void LabelAccessible::doAction(const QString& name) {
  // Names other than the press action are ignored.
  if (name == pressAction()) label()->Activate();
}

}  // namespace widgets::backend
