#pragma once
#include <QDialog>

// The settings dialog.
class Tfrmclass : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmclass(QWidget* parent = nullptr);
};
