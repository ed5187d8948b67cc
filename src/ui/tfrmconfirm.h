#pragma once
#include <QDialog>

// The remote shut-down confirmation dialog.
class Tfrmconfirm : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmconfirm(QWidget* parent = nullptr);
};
