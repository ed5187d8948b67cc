#include "ui/tfrmclass.h"

#include "app/tfrmmain.h"
#include "core/build.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <algorithm>
#include <cmath>

namespace {

// A whole-number box whose typed text may run past its limits while it is
// being typed ("250" in a 1..100 box); when the box reads the text (on
// leaving it, or when the dialog is confirmed) a value beyond a limit
// becomes that limit, so a typed 0 reads 1 and a typed 250 reads 100.
class ClampingSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

    QValidator::State validate(QString& text, int& pos) const override
    {
        const QValidator::State state = QSpinBox::validate(text, pos);
        if (state == QValidator::Invalid && whole_number(text))
            return QValidator::Intermediate;
        return state;
    }

    void fixup(QString& input) const override
    {
        bool ok = false;
        const qlonglong typed = input.trimmed().toLongLong(&ok);
        if (ok)
            input = QString::number(std::clamp<qlonglong>(typed, minimum(), maximum()));
        else
            QSpinBox::fixup(input);
    }

private:
    static bool whole_number(const QString& text)
    {
        bool ok = false;
        text.trimmed().toLongLong(&ok);
        return ok;
    }
};

// The tab control is drawn at 0.8 of its design size; its pages keep their
// design coordinates, so everything inside is placed through this factor.
constexpr double tab_scale = 0.8;

void place(QWidget* w, double x, double y, double width, double height, double scale = 1.0)
{
    w->setGeometry(int(std::lround(x * scale)), int(std::lround(y * scale)), int(std::lround(width * scale)),
                   int(std::lround(height * scale)));
}

// A label reaches from its design place to the control it names.
void place_label(QLabel* l, double x, double y, double right, double scale)
{
    place(l, x, y - 2, right - x - 4, 21, scale);
}

// The tab control's contents are drawn at 0.8: smaller text and tighter
// padding than the main window's style gives, so the narrow folder buttons
// still show their captions.
const char* const scaled_tab_style = R"(
QWidget#TabControl1 QLabel, QWidget#TabControl1 QLineEdit, QWidget#TabControl1 QComboBox,
QWidget#TabControl1 QSpinBox, QWidget#TabControl1 QCheckBox, QWidget#TabControl1 QPushButton { font-size: 11px; }
QWidget#TabControl1 QPushButton { padding: 0px 1px; }
QWidget#TabControl1 QLineEdit, QWidget#TabControl1 QComboBox, QWidget#TabControl1 QSpinBox { padding: 0px 2px; }
)";

// Text boxes accept any text the user types or the configuration holds,
// however long.
void allow_any_length(QLineEdit* e) { e->setMaxLength(1 << 24); }

QImage drawn_logo()
{
    QImage img(200, 75, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 200, 75);
    g.setColorAt(0, QColor(0x1e, 0x6f, 0xd9));
    g.setColorAt(1, QColor(0x12, 0x3f, 0x8c));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 196, 71), 12, 12);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(22);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(0, 4, 200, 38), Qt::AlignCenter, QStringLiteral("Tamsel"));
    f.setPixelSize(13);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRectF(0, 40, 200, 28), Qt::AlignCenter, QStringLiteral("ArdenvaQorin版"));
    return img;
}

// A tab page that scrolls its controls when the dialog is small.
QScrollArea* scroll_page(QWidget** content)
{
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(false);
    *content = new QWidget;
    area->setWidget(*content);
    return area;
}

}  // namespace

Tfrmclass::Tfrmclass(QWidget* parent) : QDialog(parent)
{
    build_design();
    FormCreate(this);
}

void Tfrmclass::build_design()
{
    const bool windows = this_build == Build::Windows;

    setObjectName(QStringLiteral("frmclass"));
    setWindowTitle(QStringLiteral("设置"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(504, 296);

    // The cancel button is the dialog's first direct child.
    Button1 = new QPushButton(QStringLiteral("取消"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    place(Button1, 269, 254, 89, 31);

    cbteacher = new QCheckBox(QStringLiteral("我是教师机"), this);
    cbteacher->setObjectName(QStringLiteral("cbteacher"));
    cbteacher->adjustSize();
    cbteacher->move(24, 12);

    cbsetdesktop = new QCheckBox(QStringLiteral("放置到桌面快捷方式"), this);
    cbsetdesktop->setObjectName(QStringLiteral("cbsetdesktop"));
    place(cbsetdesktop, 168, 12, 206, 19);

    Image1 = new ImageBox(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    place(Image1, 340, 8, 139, 58);

    TabControl1 = new QTabWidget(this);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    TabControl1->setTabPosition(QTabWidget::North);
    // Anchored on all four sides inside a dialog of fixed size.
    place(TabControl1, 8, 58, 599.25, 229, tab_scale);
    TabControl1->move(8, 58);

    // ---- 基本设置 -------------------------------------------------------------
    QWidget* basic = nullptr;
    TabItem1 = scroll_page(&basic);
    TabItem1->setObjectName(QStringLiteral("TabItem1"));
    const double s = tab_scale;

    Label1 = new QLabel(QStringLiteral("请设定当前教室名称："), basic);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setToolTip(QStringLiteral("只有在相同教室中才可以通讯连接"));
    place_label(Label1, 25, 26, 239, s);

    ComboEdit1 = new QComboBox(basic);
    ComboEdit1->setObjectName(QStringLiteral("ComboEdit1"));
    ComboEdit1->setEditable(true);
    // Typed text is the value; it is never added to the list.
    ComboEdit1->setInsertPolicy(QComboBox::NoInsert);
    for (int i = 1; i <= 8; ++i)
        ComboEdit1->addItem(QString::number(i));
    ComboEdit1->setCurrentIndex(0);
    allow_any_length(ComboEdit1->lineEdit());
    place(ComboEdit1, 239, 18, 100, 25, s);

    Label2 = new QLabel(QStringLiteral("设定本机名字："), basic);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setToolTip(QStringLiteral("只有在相同教室中才可以通讯连接"));
    place_label(Label2, 25, 60, 239, s);

    txtmyname = new QLineEdit(basic);
    txtmyname->setObjectName(QStringLiteral("txtmyname"));
    allow_any_length(txtmyname);
    place(txtmyname, 239, 55, 100, 22, s);

    cbrecordmp4 = new QCheckBox(QStringLiteral("演示的同时保存 MP4 文件(&M)"), basic);
    cbrecordmp4->setObjectName(QStringLiteral("cbrecordmp4"));
    place(cbrecordmp4, 31, 113, 260, 19, s);

    lblmp4dir = new QLabel(QStringLiteral("MP3/4 媒体保存位置："), basic);
    lblmp4dir->setObjectName(QStringLiteral("lblmp4dir"));
    lblmp4dir->setEnabled(false);
    place_label(lblmp4dir, 25, 145, 239, s);

    txtfolder = new QLineEdit(basic);
    txtfolder->setObjectName(QStringLiteral("txtfolder"));
    txtfolder->setEnabled(false);
    allow_any_length(txtfolder);
    place(txtfolder, 239, 146, 198, 22, s);

    cmddir = new QPushButton(QStringLiteral("选择..."), basic);
    cmddir->setObjectName(QStringLiteral("cmddir"));
    cmddir->setToolTip(QStringLiteral("通过选择一个文件，来协助完成文件夹的选择"));
    cmddir->setEnabled(false);
    if (windows)
        place(cmddir, 446, 142, 55, 31, s);
    else
        place(cmddir, 449, 144, 53, 29, s);

    cmdopenmedia = new QPushButton(QStringLiteral("打开"), basic);
    cmdopenmedia->setObjectName(QStringLiteral("cmdopenmedia"));
    cmdopenmedia->setToolTip(QStringLiteral("打开这个文件夹，显示其中的所有文件"));
    cmdopenmedia->setEnabled(false);
    if (windows)
        place(cmdopenmedia, 505, 142, 49, 31, s);
    else
        place(cmdopenmedia, 505, 144, 32, 29, s);

    basic->resize(int(std::lround(560 * s)), int(std::lround(180 * s)));
    TabControl1->addTab(TabItem1, QStringLiteral("基本设置"));

    // ---- 教师设置 -------------------------------------------------------------
    QWidget* teacher = nullptr;
    TabItemteacher = scroll_page(&teacher);
    TabItemteacher->setObjectName(QStringLiteral("TabItemteacher"));

    Label3 = new QLabel(QStringLiteral("学生数："), teacher);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setToolTip(QStringLiteral("本教室中所有的学生机总数"));
    place_label(Label3, 21, 24, 86, s);

    sbtotal = new ClampingSpinBox(teacher);
    sbtotal->setObjectName(QStringLiteral("sbtotal"));
    sbtotal->setRange(1, 100);
    sbtotal->setValue(20);
    place(sbtotal, 86, 19, 88, 22, s);

    Label4 = new QLabel(QStringLiteral("行数"), teacher);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setToolTip(QStringLiteral("学生机的总行数"));
    place_label(Label4, 209, 24, 277, s);

    sbline = new ClampingSpinBox(teacher);
    sbline->setObjectName(QStringLiteral("sbline"));
    sbline->setRange(1, 100);
    sbline->setValue(4);
    place(sbline, 277, 19, 73, 22, s);

    teacher->resize(int(std::lround(380 * s)), int(std::lround(60 * s)));
    TabControl1->addTab(TabItemteacher, QStringLiteral("教师设置"));

    // ---- 升级 -----------------------------------------------------------------
    TabItemupgrade = new QWidget;
    TabItemupgrade->setObjectName(QStringLiteral("TabItemupgrade"));
    cmdupdatelinux = new QPushButton(QStringLiteral("升级麒麟客户程序"), TabItemupgrade);
    cmdupdatelinux->setObjectName(QStringLiteral("cmdupdatelinux"));
    cmdupdatelinux->setEnabled(false);
    cmdupdatelinux->setAutoDefault(false);
    place(cmdupdatelinux, 110, 65, 152, 44, s);
    cmdupdatewin = new QPushButton(QStringLiteral("升级 Win 客户程序"), TabItemupgrade);
    cmdupdatewin->setObjectName(QStringLiteral("cmdupdatewin"));
    cmdupdatewin->setEnabled(false);
    cmdupdatewin->setAutoDefault(false);
    place(cmdupdatewin, 310, 66, 152, 44, s);
    TabControl1->addTab(TabItemupgrade, QStringLiteral("升级"));

    TabControl1->setCurrentIndex(0);

    cmdok = new QPushButton(QStringLiteral("确定"), this);
    cmdok->setObjectName(QStringLiteral("cmdok"));
    place(cmdok, 112, 253, 89, 31);
    // Enter confirms, unless a button has the focus: then Enter presses that
    // button. Esc, "取消" and the close box cancel.
    cmdok->setDefault(true);

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setSizeGripEnabled(true);
    // The same dialog on every desktop, and one a test can drive.
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog, true);

    // ---- events ------------------------------------------------------------
    connect(cbteacher, &QCheckBox::toggled, this, [this] { cbteacherChange(cbteacher); });
    connect(cbrecordmp4, &QCheckBox::toggled, this, [this] { cbrecordmp4Change(cbrecordmp4); });
    connect(cmddir, &QPushButton::clicked, this, [this] { cmddirClick(cmddir); });
    connect(cmdopenmedia, &QPushButton::clicked, this, [this] { cmdopenmediaClick(cmdopenmedia); });
    connect(cmdok, &QPushButton::clicked, this, [this] {
        cmdokClick(cmdok);
        accept();
    });
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(ComboEdit1, txtmyname);
    setTabOrder(txtmyname, cbrecordmp4);
    setTabOrder(cbrecordmp4, txtfolder);
    setTabOrder(txtfolder, cmddir);
    setTabOrder(cmddir, cmdopenmedia);
    setTabOrder(cmdopenmedia, cmdok);
    setTabOrder(cmdok, Button1);
    cmdok->setFocus();
}

void Tfrmclass::FormCreate(QObject*)
{
    // Looks like the main window, and shows its logo.
    setStyleSheet((frmmain ? frmmain->StyleBook1 : QString()) + QString::fromUtf8(scaled_tab_style));
    if (frmmain) {
        if (frmmain->Image1 && !frmmain->Image1->bitmap.isNull()) {
            Image1->set_bitmap(frmmain->Image1->bitmap);
            return;
        }
    }
    Image1->set_bitmap(drawn_logo());
}

void Tfrmclass::FormShow(QObject*)
{
    ComboEdit1->setFocus(Qt::OtherFocusReason);
    ComboEdit1->lineEdit()->selectAll();
}

void Tfrmclass::FormActivate(QObject*)
{
    // A dialog centred over a tall window may start above the screen.
    if (pos().y() < 0)
        move(pos().x(), 0);
}

int Tfrmclass::tab_index(QWidget* page) const { return TabControl1->indexOf(page); }

void Tfrmclass::cbteacherChange(QObject* Sender)
{
    const bool teacher = cbteacher->isChecked();
    TabControl1->setTabVisible(tab_index(TabItemteacher), teacher);
    TabControl1->setTabVisible(tab_index(TabItemupgrade), teacher);
    TabControl1->setCurrentWidget(TabItem1);
    if (Sender != nullptr && teacher)
        TabControl1->setCurrentWidget(TabItemteacher);
}

void Tfrmclass::cbrecordmp4Change(QObject*)
{
    const bool on = cbrecordmp4->isChecked();
    lblmp4dir->setEnabled(on);
    txtfolder->setEnabled(on);
    cmddir->setEnabled(on);
    cmdopenmedia->setEnabled(on);
}

void Tfrmclass::cmddirClick(QObject*)
{
    OpenDialog1->setWindowTitle(QStringLiteral("请选择文件夹中的任意一个文件"));
    if (OpenDialog1->exec() != QDialog::Accepted)
        return;
    const QStringList files = OpenDialog1->selectedFiles();
    if (files.isEmpty())
        return;
    // The folder with its trailing delimiter, in the system's own notation.
    const QString folder = QFileInfo(files.first()).absolutePath();
    QString text = QDir::toNativeSeparators(folder);
    if (!text.endsWith(QDir::separator()))
        text += QDir::separator();
    txtfolder->setText(text);
}

void Tfrmclass::cmdopenmediaClick(QObject* Sender)
{
    // Opens the folder as the box reads now, before any confirmation.
    if (frmmain)
        frmmain->cmdmediaClick(Sender);
}

void Tfrmclass::cmdokClick(QObject*)
{
    // The button's modal result closes the dialog.
}

void Tfrmclass::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        FormShow(this);
}

bool Tfrmclass::event(QEvent* e)
{
    const bool handled = QDialog::event(e);
    if (e->type() == QEvent::WindowActivate)
        FormActivate(this);
    return handled;
}
