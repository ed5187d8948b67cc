#include "ui/tfrmconfirm.h"

Tfrmconfirm::Tfrmconfirm(QWidget* parent) : QDialog(parent) {}
