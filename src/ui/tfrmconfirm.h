#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

// The remote shut-down confirmation. It has no logic of its own: the caller
// sets `lblinfo`, shows it modally and reads the result (Accepted for "确定").
class Tfrmconfirm : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmconfirm(QWidget* parent = nullptr);

    QLabel* lblinfo = nullptr;
    QPushButton* Button1 = nullptr;   // "确定", Enter
    QPushButton* Button2 = nullptr;   // "取消", Esc
};
