#include "app/tfrmmain.h"
#include "media/recording.h"

#include <QCloseEvent>
#include <QShowEvent>

Tfrmmain* frmmain = nullptr;
Tfrmclass* frmclass = nullptr;
Tfrmconfirm* frmconfirm = nullptr;

Tfrmmain::Tfrmmain(MainContext ctx, QWidget* parent) : QWidget(parent), context(std::move(ctx))
{
    build_design();
    bind_events();
    FormCreate(this);
}

Tfrmmain::~Tfrmmain() = default;

void Tfrmmain::FormCreate(QObject*) {}
void Tfrmmain::FormShow(QObject*) {}
void Tfrmmain::FormClose(QObject*) {}
void Tfrmmain::cmdexitClick(QObject*) {}
QString Tfrmmain::new_guid_text() { return {}; }
QString Tfrmmain::program_folder() const { return {}; }
void Tfrmmain::log(const QString&) {}
void Tfrmmain::log_stamped(const QString&) {}
QString Tfrmmain::date_time_text() const { return {}; }
QString Tfrmmain::file_time_stamp() const { return {}; }
void Tfrmmain::showEvent(QShowEvent* e) { QWidget::showEvent(e); }
void Tfrmmain::closeEvent(QCloseEvent* e) { QWidget::closeEvent(e); }
void Tfrmmain::resizeEvent(QResizeEvent* e) { QWidget::resizeEvent(e); }
void Tfrmmain::mousePressEvent(QMouseEvent* e) { QWidget::mousePressEvent(e); }
void Tfrmmain::mouseMoveEvent(QMouseEvent* e) { QWidget::mouseMoveEvent(e); }
void Tfrmmain::mouseReleaseEvent(QMouseEvent* e) { QWidget::mouseReleaseEvent(e); }
