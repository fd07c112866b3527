// gui-pixmap-painter OUTDIR STYLESHEET FONTALIASES
// Draws the GUI kit's pictures (logo, soft LEDs, message icons, connection
// symbols, the style sheet's arrows, check boxes and radio buttons) as PNG
// files into OUTDIR/pixmaps and writes OUTDIR/guikit.qrc, the resource file
// that holds them under ":/resources/pixmaps/", the style sheet under
// ":/qss/qss/stylesheet.qss" and the font aliases under
// ":/fonts/fontaliases.conf". Runs at build time; needs no display and no
// fonts (every picture is drawn from shapes).
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QVector>
#include <QRadialGradient>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <functional>

namespace {

// Colours of the program's scheme.
const QColor kDarkBlue(0, 0, 127);
const QColor kDarkerMidBlue(52, 82, 185);
const QColor kOrange(255, 165, 0);
const QColor kBluishWhite(245, 245, 255);
const QColor kDisabledText(100, 100, 100);
// kDisabledText draws the borders, ticks, dots and arrows of disabled controls; this lighter grey
// fills only their boxes and circles.
const QColor kDisabledField(200, 200, 200);

// One output file. main creates a transparent image of width x height and calls draw once, with a
// rectangle of that size starting at 0,0; several drawing functions rely on that origin.
struct Picture {
    // May hold a subfolder, as in "SoftLeds/...", which main creates. The name goes unescaped into
    // the XML of guikit.qrc, so it must hold no XML special characters.
    QString name;  // path below pixmaps/
    int width;
    int height;
    // Runs in main after pictures() has returned, so lambdas must capture their values by copy.
    // Draw shapes only: text would need a QGuiApplication, and main creates none.
    std::function<void(QPainter&, const QRectF&)> draw;
};

// Leaves the painter without a pen and with `colour` as its brush. A caller that strokes lines
// must do so before this call or set its pen again.
void fillTriangle(QPainter& p, const QPolygonF& points, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(points);
}

// An arrow filling most of `r`, pointing up, down, left or right.
void arrow(QPainter& p, const QRectF& r, char direction, const QColor& colour)
{
    // `a` is the wide box for up and down, `h` the tall one for left and right. In a 10 x 10
    // picture `a` is 7 wide and 5 high, from (1.5, 2.5) to (8.5, 7.5), and `h` is 5 wide and 7
    // high.
    const QRectF a = r.adjusted(r.width() * 0.15, r.height() * 0.25, -r.width() * 0.15, -r.height() * 0.25);
    const QRectF h = r.adjusted(r.width() * 0.25, r.height() * 0.15, -r.width() * 0.25, -r.height() * 0.15);
    switch (direction) {
    case 'u': fillTriangle(p, QPolygonF(QVector<QPointF>{{a.left(), a.bottom()}, {a.right(), a.bottom()}, {a.center().x(), a.top()}}), colour); break;
    case 'd': fillTriangle(p, QPolygonF(QVector<QPointF>{{a.left(), a.top()}, {a.right(), a.top()}, {a.center().x(), a.bottom()}}), colour); break;
    case 'l': fillTriangle(p, QPolygonF(QVector<QPointF>{{h.right(), h.top()}, {h.right(), h.bottom()}, {h.left(), h.center().y()}}), colour); break;
    // 'r' has no case of its own: every letter other than u, d and l gives an arrow to the right.
    default: fillTriangle(p, QPolygonF(QVector<QPointF>{{h.left(), h.top()}, {h.left(), h.bottom()}, {h.right(), h.center().y()}}), colour); break;
    }
}

// Shared by check boxes and radio buttons, but pictures() draws Hover for radio buttons only.
enum class BoxState { Normal, Pressed, Disabled, Hover };

// Normal and Pressed share the dark blue border, so those two are told apart by the fill from
// boxFill alone.
QColor boxBorder(BoxState s) { return s == BoxState::Disabled ? kDisabledText : (s == BoxState::Hover ? kOrange : kDarkBlue); }
QColor boxFill(BoxState s)
{
    switch (s) {
    case BoxState::Pressed: return QColor(255, 205, 20);
    case BoxState::Disabled: return kDisabledField;
    // Hover lands here with Normal and is filled white; only its orange border marks it.
    default: return Qt::white;
    }
}

void checkBox(QPainter& p, const QRectF& r, bool checked, BoxState s)
{
    p.setPen(QPen(boxBorder(s), 1.5));
    p.setBrush(boxFill(s));
    // The inset leaves room for the pen, which strokes half its width to each side: in a 15 x 15
    // picture the edge at 1 covers 0.25 to 1.75, so the border is not cut off.
    p.drawRect(r.adjusted(1, 1, -1, -1));
    if (checked) {
        QPainterPath tick;
        // The corners are fractions of the box, so the tick scales with it: at 15 x 15 it runs
        // from (3.3, 7.8) down to (6.3, 11.1) and up to (12, 3.9).
        tick.moveTo(r.left() + r.width() * 0.22, r.top() + r.height() * 0.52);
        tick.lineTo(r.left() + r.width() * 0.42, r.top() + r.height() * 0.74);
        tick.lineTo(r.left() + r.width() * 0.80, r.top() + r.height() * 0.26);
        p.setPen(QPen(s == BoxState::Disabled ? kDisabledText : kDarkBlue, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // drawPath fills with the current brush as well as stroking; without this the open tick
        // would also be filled as a triangle.
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }
}

void radioButton(QPainter& p, const QRectF& r, bool checked, BoxState s)
{
    p.setPen(QPen(boxBorder(s), 1.5));
    p.setBrush(boxFill(s));
    p.drawEllipse(r.adjusted(1, 1, -1, -1));
    if (checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(s == BoxState::Disabled ? kDisabledText : kDarkBlue);
        // This overload takes a centre and two radii, so at 15 x 15 the dot has a radius of 3.3
        // and is 6.6 across.
        p.drawEllipse(r.center(), r.width() * 0.22, r.height() * 0.22);
    }
}

void led(QPainter& p, const QRectF& r, const QColor& colour, bool on)
{
    // darker(260) divides the brightness by 2.6, so an unlit red of 255 falls to about 98 and
    // keeps its hue.
    const QColor body = on ? colour : colour.darker(260);
    // The gradient's centre lies up and left of the middle, which gives the lamp its highlight: at
    // 16 x 16 it is (5.6, 5.6) with a radius of 9.6. All positions derive from `r`, so device()
    // can place a small lamp anywhere in its box.
    QRadialGradient g(r.center() - QPointF(r.width() * 0.15, r.height() * 0.15), r.width() * 0.6);
    g.setColorAt(0.0, on ? QColor(255, 255, 255) : body.lighter(160));
    g.setColorAt(0.45, body);
    g.setColorAt(1.0, body.darker(150));
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(g);
    p.drawEllipse(r.adjusted(1, 1, -1, -1));
}

// Message icons: error (red disc, cross), warning (yellow triangle, bar and
// dot), information (blue disc, "i" as bar and dot).
void messageIcon(QPainter& p, const QRectF& r, char kind)
{
    // Apart from the disc, the shapes are placed by the width alone and ignore the origin of `r`,
    // so the rectangle must be square and start at 0,0. The same code serves both sizes: the
    // outline is 2 wide at 48 and about 1.3 at 32.
    const qreal w = r.width();
    p.setPen(QPen(QColor(40, 40, 40), w / 24.0));
    if (kind == 'w') {
        p.setBrush(QColor(255, 210, 0));
        p.drawPolygon(QPolygonF(QVector<QPointF>{{w * 0.5, w * 0.06}, {w * 0.96, w * 0.92}, {w * 0.04, w * 0.92}}));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(w * 0.45, w * 0.32, w * 0.10, w * 0.36), w * 0.04, w * 0.04);
        p.drawEllipse(QPointF(w * 0.5, w * 0.79), w * 0.06, w * 0.06);
        return;
    }
    // Any kind other than 'w' and 'e' is drawn as the information icon, here and in the branch
    // below.
    p.setBrush(kind == 'e' ? QColor(220, 20, 20) : kDarkerMidBlue);
    p.drawEllipse(r.adjusted(w * 0.04, w * 0.04, -w * 0.04, -w * 0.04));
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    if (kind == 'e') {
        // The cross consists of lines, which the white brush does not colour, so it needs a pen of
        // its own; the "i" is made of filled shapes and keeps NoPen.
        p.setPen(QPen(Qt::white, w * 0.12, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(w * 0.32, w * 0.32), QPointF(w * 0.68, w * 0.68));
        p.drawLine(QPointF(w * 0.68, w * 0.32), QPointF(w * 0.32, w * 0.68));
    } else {
        p.drawEllipse(QPointF(w * 0.5, w * 0.28), w * 0.07, w * 0.07);
        p.drawRoundedRect(QRectF(w * 0.43, w * 0.42, w * 0.14, w * 0.36), w * 0.04, w * 0.04);
    }
}

// Connection symbols (40 x 40).
void pcTool(QPainter& p, const QRectF&)
{
    // The coordinates are fixed for 40 x 40 and the rectangle is ignored. This pen outlines every
    // shape below; only the brush changes between them.
    p.setPen(QPen(kBluishWhite, 2));
    p.setBrush(kDarkerMidBlue);
    p.drawRoundedRect(QRectF(5, 6, 30, 21), 2, 2);
    p.setBrush(QColor(30, 40, 90));
    p.drawRect(QRectF(9, 10, 22, 13));
    p.setBrush(kBluishWhite);
    p.drawRect(QRectF(17, 28, 6, 3));
    p.drawRoundedRect(QRectF(10, 31, 20, 3), 1, 1);
}

void connectionArrow(QPainter& p, bool connected, bool active)
{
    // Without a connection `active` has no effect. With one, green means active and yellow
    // passive.
    const QColor colour = !connected ? QColor(150, 150, 150) : (active ? QColor(0, 200, 60) : QColor(230, 200, 0));
    p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap));
    // The line stops at x = 16 and resumes at 24; the red stroke from (17, 14) to (23, 26) stands
    // in that gap.
    if (!connected) {
        p.drawLine(QPointF(5, 20), QPointF(16, 20));
        p.drawLine(QPointF(24, 20), QPointF(35, 20));
        p.setPen(QPen(QColor(220, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(17, 14), QPointF(23, 26));
        return;
    }
    // Both lines come before the heads, because fillTriangle removes the pen. The upper arrow
    // points right with its tip at x = 38, the lower one left with its tip at x = 2.
    p.drawLine(QPointF(8, 15), QPointF(32, 15));
    p.drawLine(QPointF(8, 25), QPointF(32, 25));
    fillTriangle(p, QPolygonF(QVector<QPointF>{{30, 10}, {38, 15}, {30, 20}}), colour);
    fillTriangle(p, QPolygonF(QVector<QPointF>{{10, 20}, {2, 25}, {10, 30}}), colour);
}

// The generator: a rack box with a status lamp; the demo device is drawn
// hatched; without connection the lamp is dark and the box grey.
void device(QPainter& p, bool demo, int lamp)
{
    // `lamp` is negative without a connection, 0 for passive (yellow) and positive for active
    // (green).
    const QColor box = lamp < 0 ? QColor(150, 150, 150) : QColor(200, 205, 225);
    p.setPen(QPen(kDarkBlue, 1.5));
    p.setBrush(demo ? QBrush(box, Qt::BDiagPattern) : QBrush(box));
    if (demo) {
        // A pattern brush paints only its hatch lines, so the box is first filled solid; otherwise
        // the background would show through between them.
        p.setBrush(box.lighter(115));
        p.drawRect(QRectF(7, 5, 26, 30));
        p.setBrush(QBrush(kDarkBlue, Qt::BDiagPattern));
    }
    p.drawRect(QRectF(7, 5, 26, 30));
    p.setBrush(QColor(40, 40, 60));
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(11, 10 + i * 6, 12, 3));
    const QColor lampColour = lamp < 0 ? QColor(70, 70, 70) : (lamp > 0 ? QColor(0, 220, 60) : QColor(240, 200, 0));
    // Drawn last, since led() replaces the pen and the brush. Its 8 x 8 rectangle ends at (32,
    // 32), inside the box that ends at (33, 35).
    led(p, QRectF(24, 24, 8, 8), lampColour, lamp >= 0);
}

void logo(QPainter& p, const QRectF& r)
{
    // An orange ring with a blue wave through it: the RF output.
    const qreal w = r.width();
    const qreal h = r.height();
    // Width and height scale separately: at 112 x 108 the radii are 42.56 and 41.04, so the ring
    // is slightly wider than high.
    p.setPen(QPen(kOrange, w * 0.10));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(w / 2, h / 2), w * 0.38, h * 0.38);
    QPainterPath wave;
    wave.moveTo(w * 0.10, h * 0.5);
    // Four half waves, each 0.2 of the width, run from 0.10 to 0.90 and each starts where the last
    // one ended. Even ones rise and odd ones dip. The curve does not reach its control points: a
    // crest peaks at 0.3125 of the height, not at 0.25.
    for (int i = 0; i < 4; ++i) {
        const qreal x0 = w * (0.10 + 0.2 * i);
        wave.cubicTo(x0 + w * 0.05, h * (i % 2 ? 0.75 : 0.25), x0 + w * 0.15, h * (i % 2 ? 0.75 : 0.25),
                     x0 + w * 0.2, h * 0.5);
    }
    p.setPen(QPen(kBluishWhite, w * 0.06, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(wave);
}

void developmentBackground(QPainter& p, const QRectF& r)
{
    p.fillRect(r, QColor(52, 82, 185, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 165, 0, 90));
    // Stripes 16 wide repeat every 32 and shift by 64 over the height of 64, so copies of the
    // picture join without a seam. The negative start is needed: i = -2 begins at x = -64 and
    // still covers 0 to 16 at the top edge.
    for (int i = -2; i < 4; ++i) {
        const qreal x = i * 32;
        p.drawPolygon(QPolygonF(QVector<QPointF>{{x, 64}, {x + 16, 64}, {x + 80, 0}, {x + 64, 0}}));
    }
}

// The names are part of the resource paths used elsewhere: the status area's tests expect
// ":/resources/pixmaps/status_sym_pc_tool.png", for instance. Renaming an entry breaks such
// lookups. The order here is also the order of the entries in guikit.qrc.
QList<Picture> pictures()
{
    QList<Picture> list;
    list.append({"Orvanta_Logo.png", 112, 108, logo});
    // Draws nothing, so the file keeps the full transparency main gives each image.
    list.append({"blank.png", 32, 32, [](QPainter&, const QRectF&) {}});
    list.append({"bkgnd_devel.png", 64, 64, developmentBackground});
    const struct {
        const char* name;
        char kind;
    } messages[] = {{"Error", 'e'}, {"Warning", 'w'}, {"Info", 'i'}};
    for (const auto& m : messages) {
        // Copied so the lambda holds the value itself; `m` refers to a local array that is gone
        // when main draws the picture.
        const char kind = m.kind;
        list.append({QStringLiteral("MessageIcon%1Large.png").arg(m.name), 48, 48,
                     [kind](QPainter& p, const QRectF& r) { messageIcon(p, r, kind); }});
        list.append({QStringLiteral("MessageIcon%1Middle.png").arg(m.name), 32, 32,
                     [kind](QPainter& p, const QRectF& r) { messageIcon(p, r, kind); }});
    }
    const struct {
        const char* suffix;
        QColor colour;
    } leds[] = {{"_white", QColor(250, 250, 250)}, {"_red", QColor(255, 30, 30)},  {"_green", QColor(0, 230, 50)},
                {"_blue", QColor(40, 110, 255)},   {"_orange", QColor(255, 150, 0)}, {"_yellow", QColor(255, 240, 0)}};
    for (const auto& l : leds) {
        // Six colours, each lit and unlit, give twelve files such as
        // "SoftLeds/SoftLed_red_on.png".
        for (bool on : {true, false}) {
            const QColor colour = l.colour;
            list.append({QStringLiteral("SoftLeds/SoftLed%1%2.png").arg(l.suffix, on ? "_on" : "_off"), 16, 16,
                         [colour, on](QPainter& p, const QRectF& r) { led(p, r, colour, on); }});
        }
    }
    list.append({"status_sym_pc_tool.png", 40, 40, pcTool});
    list.append({"status_sym_arrow_disconn.png", 40, 40, [](QPainter& p, const QRectF&) { connectionArrow(p, false, false); }});
    list.append({"status_sym_arrow_conn_active.png", 40, 40, [](QPainter& p, const QRectF&) { connectionArrow(p, true, true); }});
    list.append({"status_sym_arrow_conn_passive.png", 40, 40, [](QPainter& p, const QRectF&) { connectionArrow(p, true, false); }});
    // The lambdas fix device()'s arguments: demo or not, then the lamp. There is one disconnected
    // symbol, shared by device and demo.
    list.append({"status_sym_disconn.png", 40, 40, [](QPainter& p, const QRectF&) { device(p, false, -1); }});
    list.append({"status_sym_dev_conn_active.png", 40, 40, [](QPainter& p, const QRectF&) { device(p, false, 1); }});
    list.append({"status_sym_dev_conn_passive.png", 40, 40, [](QPainter& p, const QRectF&) { device(p, false, 0); }});
    list.append({"status_sym_demo_conn_active.png", 40, 40, [](QPainter& p, const QRectF&) { device(p, true, 1); }});
    list.append({"status_sym_demo_conn_passive.png", 40, 40, [](QPainter& p, const QRectF&) { device(p, true, 0); }});
    const struct {
        const char* name;
        char direction;
        bool disabled;
    } arrows[] = {{"Pfeil_oben", 'u', false},  {"Pfeil_unten", 'd', false}, {"Pfeil_links", 'l', false},
                  {"Pfeil_rechts", 'r', false}, {"Pfeil_oben_disabled", 'u', true}, {"Pfeil_unten_disabled", 'd', true}};
    for (const auto& a : arrows) {
        const char direction = a.direction;
        const QColor colour = a.disabled ? kDisabledText : kDarkBlue;
        list.append({QStringLiteral("%1.png").arg(a.name), 10, 10,
                     [direction, colour](QPainter& p, const QRectF& r) { arrow(p, r, direction, colour); }});
    }
    const struct {
        const char* suffix;
        BoxState state;
    } checkStates[] = {{"", BoxState::Normal}, {"_pressed", BoxState::Pressed}, {"_disabled", BoxState::Disabled}};
    for (const auto& c : checkStates) {
        for (bool checked : {true, false}) {
            const BoxState state = c.state;
            // The empty suffix yields the plain names "checked.png" and "unchecked.png"; the
            // others become names like "checked_pressed.png".
            list.append({QStringLiteral("%1%2.png").arg(checked ? "checked" : "unchecked", c.suffix), 15, 15,
                         [checked, state](QPainter& p, const QRectF& r) { checkBox(p, r, checked, state); }});
        }
    }
    const struct {
        const char* suffix;
        BoxState state;
    } radioStates[] = {{"", BoxState::Normal},
                       {"_hover", BoxState::Hover},
                       {"_pressed", BoxState::Pressed},
                       {"_disabled", BoxState::Disabled}};
    for (const auto& c : radioStates) {
        for (bool checked : {true, false}) {
            const BoxState state = c.state;
            list.append({QStringLiteral("radiobutton_%1%2.png").arg(checked ? "checked" : "unchecked", c.suffix), 15, 15,
                         [checked, state](QPainter& p, const QRectF& r) { radioButton(p, r, checked, state); }});
        }
    }
    return list;
}

} // namespace

// Returns 1 for a wrong argument count and 2 when a picture cannot be saved or guikit.qrc cannot
// be opened. The resource file is written after all pictures, so a picture that fails leaves it
// untouched.
int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: gui-pixmap-painter OUTDIR STYLESHEET FONTALIASES\n");
        return 1;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    QStringList entries;
    for (const Picture& picture : pictures()) {
        QImage image(picture.width, picture.height, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised memory; without the fill, pixels no shape covers would
        // be random.
        image.fill(Qt::transparent);
        {
            // The inner block destroys the painter, which ends the painting before the image is
            // saved.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            picture.draw(painter, QRectF(0, 0, picture.width, picture.height));
        }
        const QString path = outDir + "/pixmaps/" + picture.name;
        // QImage::save does not create folders. The result is not checked here because a missing
        // folder makes the save below fail.
        QDir().mkpath(QFileInfo(path).path());
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "gui-pixmap-painter: cannot write %s\n", qPrintable(path));
            return 2;
        }
        // One arg() call replaces both %1. The path is relative to guikit.qrc, which lies in
        // OUTDIR beside pixmaps/.
        entries << QStringLiteral("    <file alias=\"pixmaps/%1\">pixmaps/%1</file>").arg(picture.name);
    }
    QFile qrc(outDir + "/guikit.qrc");
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "gui-pixmap-painter: cannot write %s\n", qPrintable(qrc.fileName()));
        return 2;
    }
    QTextStream out(&qrc);
    // Both paths are written as given. The resource compiler resolves a relative one from the
    // folder of guikit.qrc, not from this program's working directory.
    out << "<RCC>\n  <qresource prefix=\"/resources\">\n" << entries.join('\n') << "\n  </qresource>\n"
        << "  <qresource prefix=\"/qss\">\n    <file alias=\"qss/stylesheet.qss\">" << argv[2]
        << "</file>\n  </qresource>\n"
        << "  <qresource prefix=\"/fonts\">\n    <file alias=\"fontaliases.conf\">" << argv[3]
        << "</file>\n  </qresource>\n</RCC>\n";
    return 0;
}
