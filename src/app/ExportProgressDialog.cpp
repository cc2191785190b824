/*
 * A window-modal sheet that mirrors the backend's export. Each changed signal recolours and
 * refills its caption, bar and percentage, opens the sheet when an export starts and closes it
 * when the export ends. While an export runs, Esc and window close are ignored, so only the end of
 * the export closes it.
 */
#include "app/ExportProgressDialog.h"

#include "app/ShellBackend.h"
#include "foundation/Theme.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

namespace norvelin {

QString exportPercentText(double progress) {
    // Non-finite progress shows 0%, and values outside 0..1 are clamped.
    const double clamped = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    // Truncation keeps 100% until the export is done (0.999 shows 99%); the 1e-9 stops 0.29*100,
    // computed as 28.999..., from showing 28.
    return QStringLiteral("%1%").arg(static_cast<long long>(std::trunc(clamped * 100.0 + 1e-9)));
}

ExportProgressDialog::ExportProgressDialog(ShellBackend& backend, QWidget* parent)
    : QDialog(parent), m_backend(backend) {
    setWindowModality(Qt::WindowModal);
    // A sheet: no title, no buttons of its own or of the window manager.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
    setMinimumWidth(320);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    m_caption = new QLabel(this);
    m_caption->setFont(AppTheme::bodyFont());
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_percent = new QLabel(this);
    m_percent->setFont(AppTheme::captionFont());
    column->addWidget(m_caption);
    column->addWidget(m_bar);
    column->addWidget(m_percent);
    connect(&backend, &ShellBackend::changed, this, &ExportProgressDialog::sync);
}

void ExportProgressDialog::sync() {
    // The appearance may have changed since the last export.
    QPalette caption = m_caption->palette();
    caption.setColor(QPalette::WindowText, AppTheme::textPrimary());
    m_caption->setPalette(caption);
    QPalette percent = m_percent->palette();
    percent.setColor(QPalette::WindowText, AppTheme::textSecondary());
    m_percent->setPalette(percent);
    const double progress = m_backend.exportProgress();
    const QString label = m_backend.exportLabel();
    m_caption->setText(label);
    m_caption->setVisible(!label.isEmpty());
    // The bar takes the text's integer with the % dropped, so bar and text always agree.
    m_bar->setValue(exportPercentText(progress).chopped(1).toInt());
    m_percent->setText(exportPercentText(progress));
    if (m_backend.isExporting() && !isVisible()) open();
    else if (!m_backend.isExporting() && isVisible()) QDialog::reject();
}

void ExportProgressDialog::reject() {
    if (m_backend.isExporting()) return; // Esc while the export runs
    QDialog::reject();
}

void ExportProgressDialog::closeEvent(QCloseEvent* event) {
    if (m_backend.isExporting()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace norvelin
