#include "ui/tfrmconfirm.h"

#include <QLabel>
#include <QPushButton>

Tfrmconfirm::Tfrmconfirm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmconfirm"));
    setWindowTitle(QStringLiteral("远程关机"));
    // A shut-down question must not hide behind the classroom's other windows.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(354, 95);

    lblinfo = new QLabel(QStringLiteral("要给所有学生机关机操作吗？"), this);
    lblinfo->setObjectName(QStringLiteral("lblinfo"));
    lblinfo->setGeometry(56, 8, 264, 41);
    lblinfo->setWordWrap(true);

    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(64, 57, 80, 29);
    Button1->setDefault(true);

    Button2 = new QPushButton(QStringLiteral("取消"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(216, 57, 80, 29);
    // Enter on a focused "取消" presses "取消": a user who moved to it must
    // never shut the class down by pressing Enter there.
    Button2->setAutoDefault(true);

    // Esc and the close box reject the dialog like "取消".
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(Button2, Button1);
}
