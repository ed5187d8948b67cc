// The main window's controls as designed: names, nesting, sizes, texts,
// hints, icons, tags, visibility, and which event runs which handler.
#include "app/tfrmmain.h"
#include "ui/artwork.h"
#include "ui/style.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The window's size as designed; the tools panel's first width and the online counter's right gap
// are taken from these values.
constexpr int kDesignWidth = 837;
constexpr int kDesignHeight = 779;
constexpr int kTopBarHeight = 97;
// Speed buttons and list fonts are drawn at three quarters of their design size.
constexpr double kSpeedButtonScale = 0.75;

// Rounds to the nearest pixel: a design width of 70 gives lround(52.5) = 53, and 101 gives 75.75,
// so 76.
int scaled(double v) { return int(std::lround(v * kSpeedButtonScale)); }

// The top bar lays out its tool bar along its bottom edge and keeps the
// online counter at its distance from the right edge.
class TopBar : public QWidget {
public:
    using QWidget::QWidget;
    // Set by build_design() before the window is first resized: resizeEvent uses all three without
    // a null check.
    QWidget* tools = nullptr;
    QWidget* line = nullptr;
    QWidget* right_anchored = nullptr;
    // Distance from the bar's right edge to the anchored widget's left edge; build_design() sets
    // 837 - 721 = 116, the counter's design offset.
    int right_gap = 0;

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        // The tools panel is 43 high, ends one pixel above the bar's bottom and is inset one pixel
        // at each side; with the bar's fixed height of 97 it sits at y 53, as in the design.
        tools->setGeometry(1, height() - 1 - 43, width() - 2, 43);
        // The one-pixel line sits two pixels above the panel, at y 51, across the full width.
        line->setGeometry(0, tools->y() - 2, width(), 1);
        // Only x follows the new width; the counter keeps its y.
        right_anchored->move(width() - right_gap, right_anchored->y());
    }
};

// Panels and the tile area keep mouse presses to themselves: only the empty
// parts of the top bar let a press through to the window, where it starts a drag.
class Panel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Accepting the press stops it from passing on to the parent widgets.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
};

// The button keeps its design position but only its size is scaled: 136 by 46 becomes 102 by 35.
QToolButton* speed_button(QWidget* parent, const char* name, const QString& text, QRect design)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setGeometry(design.x(), design.y(), scaled(design.width()), scaled(design.height()));
    return b;
}

// Lays the tool bar out as its buttons are aligned: the left-aligned ones
// from the left edge in order, the right-aligned ones from the right edge
// (the first added outermost). Each keeps its own margins on all four sides
// and is as high as the bar less its top and bottom margins; a hidden button
// takes no room.
class ToolRow : public QLayout {
public:
    enum class Side { Left, Right };

    explicit ToolRow(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    // Deletes only the layout items it owns; the widgets stay children of the panel.
    ~ToolRow() override
    {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    void add(QWidget* w, Side side, QMargins margins = QMargins(1, 1, 1, 1))
    {
        // Makes the widget managed by this layout under the layout's parent; the new entry owns
        // the QWidgetItem made for it.
        addChildWidget(w);
        entries_.push_back({new QWidgetItem(w), side, margins});
        invalidate();
    }

    // Items added by Qt's generic path go on the left side with the default one-pixel margins.
    void addItem(QLayoutItem* item) override { entries_.push_back({item, Side::Left, QMargins(1, 1, 1, 1)}); }
    int count() const override { return int(entries_.size()); }
    QLayoutItem* itemAt(int i) const override { return i >= 0 && i < count() ? entries_[size_t(i)].item : nullptr; }
    QLayoutItem* takeAt(int i) override
    {
        // Returning null past the end is what ends the destructor's takeAt(0) loop.
        if (i < 0 || i >= count())
            return nullptr;
        QLayoutItem* item = entries_[size_t(i)].item;
        entries_.erase(entries_.begin() + i);
        return item;
    }

    // Width is the sum of every visible item's hint plus its left and right margins; height is the
    // tallest hint plus its vertical margins. Two 88-wide buttons with one-pixel margins give 180.
    QSize sizeHint() const override
    {
        QSize total(0, 0);
        for (const Entry& e : entries_) {
            if (e.item->isEmpty())
                continue;
            const QSize s = e.item->sizeHint();
            total.rwidth() += s.width() + e.margins.left() + e.margins.right();
            total.setHeight(std::max(total.height(), s.height() + e.margins.top() + e.margins.bottom()));
        }
        return total;
    }
    // The row asks for no less than its natural size.
    QSize minimumSize() const override { return sizeHint(); }

    void setGeometry(const QRect& r) override
    {
        QLayout::setGeometry(r);
        const QRect area = contentsRect();
        int left = area.left();
        // One past the last pixel, so right-side entries count down from an exclusive edge.
        int right = area.right() + 1;
        for (const Entry& e : entries_) {
            if (e.item->isEmpty())
                continue;
            const int w = e.item->sizeHint().width();
            // Each item gets the area's height less its own top and bottom margins, whatever its
            // height hint: in the 43-high tools panel a button with one-pixel margins is 41 high
            // at y 1.
            const int h = area.height() - e.margins.top() - e.margins.bottom();
            const int y = area.top() + e.margins.top();
            if (e.side == Side::Left) {
                left += e.margins.left();
                e.item->setGeometry(QRect(left, y, w, h));
                left += w + e.margins.right();
            } else {
                // Right-side entries are placed inward in the order added, so the first ends
                // outermost: in an 835-wide panel cmdexit lands at x 746 and cmdhelp, added next,
                // at 656.
                right -= e.margins.right() + w;
                e.item->setGeometry(QRect(right, y, w, h));
                right -= e.margins.left();
            }
        }
    }

private:
    struct Entry {
        QLayoutItem* item;
        Side side;
        QMargins margins;
    };
    std::vector<Entry> entries_;
};

// The template lets the same setup make a WrappingToolButton as well as a plain QToolButton.
template <class Button = QToolButton>
Button* tool_button(QWidget* parent, const char* name, const QString& text, int width)
{
    auto* b = new Button(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setFixedWidth(width);
    // The fixed width is what ToolRow reads from the size hint to place the button.
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);   // the row sets the height
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return b;
}

QListWidget* list_box(QWidget* parent, const char* name)
{
    auto* l = new QListWidget(parent);
    l->setObjectName(name);
    l->setFocusPolicy(Qt::NoFocus);
    QFont f = l->font();
    // The list font is scaled on its point size with the same three-quarter factor.
    f.setPointSizeF(f.pointSizeF() * kSpeedButtonScale);
    l->setFont(f);
    return l;
}

ImageBox* image(QWidget* parent, const char* name, QRect r, const QImage& picture)
{
    auto* i = new ImageBox(parent);
    i->setObjectName(name);
    i->set_bitmap(picture);
    i->set_base_size(r.width(), r.height());
    i->set_position(r.x(), r.y());
    return i;
}

}  // namespace

void Tfrmmain::build_design()
{
    setObjectName("frmmain");
    setWindowTitle("ArdenvaTamselQorin版");
    resize(kDesignWidth, kDesignHeight);
    setCursor(Qt::PointingHandCursor);
    ImageList1 = draw_icons();
    StyleBook1 = flat_blue_style();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // ---- the top bar -----------------------------------------------------------
    auto* top = new TopBar(this);
    Layouttop = top;
    Layouttop->setObjectName("Layouttop");
    Layouttop->setFixedHeight(kTopBarHeight);
    Layouttop->setAttribute(Qt::WA_StyledBackground);
    // Mouse presses on the empty parts of the top bar reach the window (drag).
    Layouttop->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    outer->addWidget(Layouttop);

    Image1 = image(Layouttop, "Image1", QRect(5, 7, 115, 38), draw_logo());
    set_tag(Image1, 0);
    lblclass = speed_button(Layouttop, "lblclass", "班级", QRect(118, 8, 136, 46));
    lblclass->setToolTip("更换教室、名字等系统设置");
    // Both buttons carry the same hint, and bind_events() connects both to lblclassClick, each
    // passing itself.
    cmdmyname = speed_button(Layouttop, "cmdmyname", "姓名", QRect(224, 8, 116, 46));
    cmdmyname->setToolTip("更换教室、名字等系统设置");
    cmdmyname->setIcon(ImageList1[11]);
    Imagebase = image(Layouttop, "Imagebase", QRect(485, 8, 85, 70), draw_student_picture());
    // The only top-bar widget that follows the right edge: TopBar keeps it 116 from that edge as
    // the window's width changes.
    cmdonline = speed_button(Layouttop, "cmdonline", "在线: 0", QRect(721, 8, 144, 46));
    cmdonline->setIcon(ImageList1[8]);
    top->right_anchored = cmdonline;
    top->right_gap = kDesignWidth - 721;

    Paneltools = new Panel(Layouttop);
    Paneltools->setObjectName("Paneltools");
    Paneltools->setAttribute(Qt::WA_StyledBackground);
    // Starting geometry only; TopBar::resizeEvent sets the panel's place and width on every
    // resize.
    Paneltools->setGeometry(1, 53, kDesignWidth - 2, 43);
    top->tools = Paneltools;
    Line1 = new QFrame(Layouttop);
    Line1->setObjectName("Line1");
    Line1->setFrameShape(QFrame::NoFrame);
    Line1->setGeometry(0, 51, kDesignWidth, 1);
    top->line = Line1;

    using Side = ToolRow::Side;
    // The row becomes the panel's layout, so each resize of the panel runs the row's setGeometry.
    auto* row = new ToolRow(Paneltools);
    cmdencoder = tool_button(Paneltools, "cmdencoder", "教师演示(&D)", 201);
    cmdencoder->setIcon(ImageList1[10]);
    set_tag(cmdencoder, 1);
    cmdplay = tool_button(Paneltools, "cmdplay", "观看教师演示", 88);
    cmdplay->setIcon(ImageList1[9]);
    set_tag(cmdplay, 0);
    cmdshutdown = tool_button(Paneltools, "cmdshutdown", "关机", 88);
    cmdshutdown->setIcon(ImageList1[7]);
    cmdshutdown->setEnabled(false);
    cmdrecord = tool_button<WrappingToolButton>(Paneltools, "cmdrecord", "录音...", 88);
    cmdrecord->setIcon(ImageList1[3]);
    // A width of 70 scaled gives 53; the button shows text only, and its margins of 0, 2, 2, 1
    // below differ from the one-pixel default.
    cmdmedia = tool_button<WrappingToolButton>(Paneltools, "cmdmedia", "我的媒体", scaled(70));
    cmdmedia->setToolButtonStyle(Qt::ToolButtonTextOnly);
    cmdmonitor = tool_button(Paneltools, "cmdmonitor", "监看", 88);
    cmdmonitor->setIcon(ImageList1[5]);
    cmdmonitor->setCheckable(true);
    cmdhelp = tool_button(Paneltools, "cmdhelp", "帮助", 88);
    cmdhelp->setIcon(ImageList1[4]);
    set_tag(cmdhelp, 0);
    cmdexit = tool_button(Paneltools, "cmdexit", "退出", 88);
    cmdexit->setIcon(ImageList1[12]);
    // With auto-repeat, clicked is emitted again while the button is held, so cmdexitClick can run
    // more than once per press.
    cmdexit->setAutoRepeat(true);
    cmdexit->setFocusPolicy(Qt::StrongFocus);
    // The left side is filled in this order from the left edge, and that is the order on screen.
    for (QToolButton* b : {cmdencoder, cmdplay, cmdshutdown, cmdrecord})
        row->add(b, Side::Left);
    row->add(cmdmedia, Side::Left, QMargins(0, 2, 2, 1));
    row->add(cmdmonitor, Side::Left);
    row->add(cmdexit, Side::Right);
    row->add(cmdhelp, Side::Right);
    // Not added to the row: it keeps its fixed 80 by 47 size and stays hidden, though
    // bind_events() still connects its click.
    cmdsavescreen = new QToolButton(Paneltools);
    cmdsavescreen->setObjectName("cmdsavescreen");
    cmdsavescreen->setText("抓屏");
    cmdsavescreen->setFixedSize(80, 47);
    cmdsavescreen->setVisible(false);

    // ---- the main area above the log -------------------------------------------
    body = new QSplitter(Qt::Vertical, this);
    body->setObjectName("body");
    body->setChildrenCollapsible(false);
    body->setHandleWidth(6);
    outer->addWidget(body, 1);

    Panelmain = new Panel(body);
    Panelmain->setObjectName("Panelmain");
    auto* mainrow = new QHBoxLayout(Panelmain);
    mainrow->setContentsMargins(0, 0, 0, 0);
    mainrow->setSpacing(0);
    ScrollBox1 = new QScrollArea(Panelmain);
    ScrollBox1->setObjectName("ScrollBox1");
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setWidgetResizable(true);
    // Made without a parent; setWidget gives the scroll area ownership, and widgetResizable makes
    // it follow the viewport's size.
    ScrollBox1Content = new Panel;
    ScrollBox1Content->setObjectName("ScrollBox1Content");
    ScrollBox1->setWidget(ScrollBox1Content);
    mainrow->addWidget(ScrollBox1, 1);

    Paneldebug = new Panel(Panelmain);
    Paneldebug->setObjectName("Paneldebug");
    Paneldebug->setFixedWidth(363);
    auto* lists = new QHBoxLayout(Paneldebug);
    lists->setContentsMargins(0, 0, 0, 0);
    lists->setSpacing(1);
    // Of the panel's 363, the fixed lists and memo take 76 + 26 + 74 + 74 = 250 and the four gaps
    // 4, so lbip, the only stretching list, gets 109.
    lbip = list_box(Paneldebug, "lbip");
    lbip->setAlternatingRowColors(true);
    lists->addWidget(lbip, 1);
    lbstname = list_box(Paneldebug, "lbstname");
    lbstname->setFixedWidth(scaled(101));
    lists->addWidget(lbstname);
    lbonline = list_box(Paneldebug, "lbonline");
    lbonline->setFixedWidth(scaled(34));
    lbonline->addItems({"0", "0", "0"});
    lists->addWidget(lbonline);
    Memotemp = new QPlainTextEdit(Paneldebug);
    Memotemp->setObjectName("Memotemp");
    Memotemp->setFixedWidth(74);
    Memotemp->setPlainText("\n\n");
    lists->addWidget(Memotemp);
    lbteacher = list_box(Paneldebug, "lbteacher");
    lbteacher->setFixedWidth(scaled(98));
    lists->addWidget(lbteacher);
    // At the right edge, also when no tile area stands beside it (a student).
    mainrow->addWidget(Paneldebug, 0, Qt::AlignRight);

    Memodebug = new QPlainTextEdit(body);
    Memodebug->setObjectName("Memodebug");
    Memodebug->setPlainText("\n\n");   // three empty lines
    body->addWidget(Panelmain);
    body->addWidget(Memodebug);
    // The main area starts at 779 - 97 - 435 - 6 = 241 and the log at 435; the 6 is the handle
    // width.
    body->setSizes({kDesignHeight - kTopBarHeight - 435 - 6, 435});
    // The log is aligned to the bottom with its own height: when the window
    // grows or shrinks, the main area above takes the whole difference.
    body->setStretchFactor(0, 1);
    body->setStretchFactor(1, 0);
    // handle(1) is the handle between the two panes; a QSplitter never shows handle 0.
    Splitter1 = body->handle(1);
    Splitter1->setObjectName("Splitter1");
    // Dragging the splitter leaves the log at least 20 high.
    Memodebug->setMinimumHeight(20);

    // ---- hidden pictures ---------------------------------------------------------
    ImageViewer1 = image(this, "ImageViewer1", QRect(0, 0, 289, 283), QImage());
    ImageViewer1->setVisible(false);
    Image2 = image(this, "Image2", QRect(0, 0, 1920, 1080), draw_sample_screen());
    Image2->setVisible(false);

    // ---- the seat tiles' pop-up menu ----------------------------------------------
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    Menutitle = PopupMenu1->addAction("Menutitle");
    Menutitle->setObjectName("Menutitle");
    // addSeparator gives back the separator's QAction, which is named and given a text like the
    // other entries.
    MenuItem4 = PopupMenu1->addSeparator();
    MenuItem4->setObjectName("MenuItem4");
    MenuItem4->setText("-");
    Menushutdown = PopupMenu1->addAction("远程关机");
    Menushutdown->setObjectName("Menushutdown");
    set_tag(Menushutdown, 0);
    Menubroad = PopupMenu1->addAction("观看演示");
    Menubroad->setObjectName("Menubroad");

    // ---- timers ------------------------------------------------------------------
    Timeronline = new QTimer(this);
    Timeronline->setObjectName("Timeronline");
    Timeronline->setInterval(15000);
    set_tag(Timeronline, 0);
    Timermp3 = new QTimer(this);
    Timermp3->setObjectName("Timermp3");
    Timermp3->setInterval(1000);
    set_tag(Timermp3, 0);
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(20000);
}

// Must run after build_design(): each lambda reads the member pointers it fills when the signal
// fires. Every handler receives its sender; cmdencoder and cmdplay both run cmdplayClick, and
// build_design() tags them 1 and 0.
void Tfrmmain::bind_events()
{
    connect(Image1, &ImageBox::clicked, this, [this] { Image1Click(Image1); });
    connect(lblclass, &QToolButton::clicked, this, [this] { lblclassClick(lblclass); });
    connect(cmdmyname, &QToolButton::clicked, this, [this] { lblclassClick(cmdmyname); });
    connect(cmdonline, &QToolButton::clicked, this, [this] { cmdonlineClick(cmdonline); });
    connect(cmdencoder, &QToolButton::clicked, this, [this] { cmdplayClick(cmdencoder); });
    connect(cmdplay, &QToolButton::clicked, this, [this] { cmdplayClick(cmdplay); });
    connect(cmdshutdown, &QToolButton::clicked, this, [this] { cmdshutdownClick(cmdshutdown); });
    connect(cmdrecord, &QToolButton::clicked, this, [this] { cmdrecordClick(cmdrecord); });
    connect(cmdmonitor, &QToolButton::clicked, this, [this] { cmdmonitorClick(cmdmonitor); });
    connect(cmdmedia, &QToolButton::clicked, this, [this] { cmdmediaClick(cmdmedia); });
    connect(cmdhelp, &QToolButton::clicked, this, [this] { cmdhelpClick(cmdhelp); });
    connect(cmdexit, &QToolButton::clicked, this, [this] { cmdexitClick(cmdexit); });
    connect(cmdsavescreen, &QToolButton::clicked, this, [this] { cmdsavescreenClick(cmdsavescreen); });
    // The popup handler runs each time the menu is about to appear, before it is shown.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(PopupMenu1); });
    connect(Menushutdown, &QAction::triggered, this, [this] { MenushutdownClick(Menushutdown); });
    connect(Timeronline, &QTimer::timeout, this, [this] { online(Timeronline); });
    connect(Timermp3, &QTimer::timeout, this, [this] { Timermp3Timer(Timermp3); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(Timer1); });
    // The tiles are laid out over the scroll box's own size, which settles
    // after the window's resize event.
    on_resize(ScrollBox1, [this] { cmdresetlocationClick(nullptr); });
    // The announcement timer runs from the window's creation on.
    Timeronline->start();
}
