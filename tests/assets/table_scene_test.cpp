// Renders a table in mid-game from the generated pictures, the way the table
// places them (a 1300-unit desktop scaled into the panel, cards at 0.7, the
// partner's at 0.56, the side seats' at 0.49 and turned), and saves it as
// table_scene.png in the test's build folder for a person to look at.

#include "assettestsupport.h"

#include <QDir>
#include <QPainter>
#include <cmath>

namespace {

constexpr int CellWidth = 210;
constexpr int CellHeight = 300;

class CSceneRenderer {
public:
    CSceneRenderer()
    {
        for (int sheet = 0; sheet < 5; ++sheet)
            m_Sheets[sheet] = LoadProgramImage("images/pai/cardstex" + std::to_string(sheet) + ".png");
    }

    QImage Card(int code) const
    {
        if (code >= 1 && code <= 52) {
            const int rank = (code - 1) % 13;
            return m_Sheets[(code - 1) / 13].copy((rank % 7) * CellWidth, (rank / 7) * CellHeight, CellWidth, CellHeight);
        }
        const int x = code == 53 ? 0 : code == 54 ? 210 : code == 55 ? 420 : 630;
        return m_Sheets[4].copy(x, 0, CellWidth, CellHeight);
    }

    // A card window of the given seat at (x, y) desktop units; side seats'
    // cards turn a quarter round inside their 360 x 210 window.
    void DrawHandCard(QPainter& painter, int seat, double x, double y, int code, bool selected) const
    {
        const double scale = seat == 0 ? 0.7 : seat == 2 ? 0.56 : 0.49;
        painter.save();
        painter.translate(x, y);
        painter.scale(scale, scale);
        if (seat == 0) {
            painter.drawImage(QPointF(0, selected ? 0 : 60), Card(code));
        } else if (seat == 2) {
            painter.drawImage(QPointF(0, 0), Card(code));
        } else if (seat == 1) {
            painter.translate(60, 210);
            painter.rotate(-90);
            painter.drawImage(QPointF(0, 0), Card(code));
        } else {
            painter.translate(300, 0);
            painter.rotate(90);
            painter.drawImage(QPointF(0, 0), Card(code));
        }
        painter.restore();
    }

    void DrawPlayedRow(QPainter& painter, double x0, double y, const std::vector<int>& codes) const
    {
        for (size_t k = 0; k < codes.size(); ++k) {
            painter.save();
            painter.translate(x0 + 42 * k, y);
            painter.scale(0.7, 0.7);
            painter.drawImage(QPointF(0, 0), Card(codes[k]));
            painter.restore();
        }
    }

private:
    QImage m_Sheets[5];
};

double RowWidth(size_t count)
{
    return 42.0 * (count - 1) + 147;
}

void DrawDigits(QPainter& painter, const QImage& strip, QPointF at, double scale, int value)
{
    const int cell = strip.width() / 10;
    const QString digits = QString::number(value);
    for (int i = 0; i < digits.size(); ++i) {
        const int d = digits[i].digitValue();
        painter.drawImage(QRectF(at.x() + i * cell * scale, at.y(), cell * scale, strip.height() * scale), strip,
            QRectF(d * cell, 0, cell, strip.height()));
    }
}

} // namespace

TEST(TableScene, RendersAHandInProgressFromTheGeneratedPictures)
{
    EnsureGuiApplication();
    const int rootWidth = 1280;
    const int rootHeight = 800;
    QImage frame(rootWidth, rootHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QRectF(frame.rect()), LoadProgramImage("images/backgrounds/bgt.jpg"));

    // The desktop of the scene layout for a 1280 x 800 panel: margin 24.
    const double margin = 24;
    const double scale = (rootHeight - 2 * margin) / 1300.0;
    const double H = 1300;
    const double W = (rootWidth - 2 * margin) / (rootHeight - 2 * margin) * 1300;
    CSceneRenderer cards;

    painter.save();
    painter.translate(margin, margin);
    painter.scale(scale, scale);

    // Seats 3, 1, 2 hold face-down cards; the own hand is sorted and two
    // cards are lifted for the next play.
    const int sideCount = 14;
    const double sideLength = 29.4 * (sideCount - 1) + 102.9;
    for (int k = 0; k < sideCount; ++k)
        cards.DrawHandCard(painter, 3, 0, (H - sideLength) / 2 + 29.4 * k, 55, false);
    for (int k = 0; k < sideCount; ++k)
        cards.DrawHandCard(painter, 1, W - 147 - 29.4, H - (H - sideLength) / 2 - 102.9 - 29.4 * k, 55, false);
    const int topCount = 17;
    const double topStart = (W - (33.6 * (topCount - 1) + 117.6)) / 2;
    for (int k = 0; k < topCount; ++k)
        cards.DrawHandCard(painter, 2, topStart + 33.6 * k, 0, 55, false);
    const std::vector<int> hand = {54, 53, 2, 15, 40, 1, 27, 13, 26, 12, 51, 11, 37, 23, 10, 35, 9, 48, 21, 6};
    const double handStart = (W - (42 * (hand.size() - 1) + 147)) / 2;
    for (size_t k = 0; k < hand.size(); ++k)
        cards.DrawHandCard(painter, 0, handStart + 42 * k, H - 210 - 42, hand[k], k == 14 || k == 15);

    // Plays of the trick so far: left a run, top a pass, right a pair.
    const std::vector<int> leftPlay = {3, 17, 31, 45, 6};
    const std::vector<int> rightPlay = {8, 21};
    cards.DrawPlayedRow(painter, 218.4, (H - 210) / 2, leftPlay);
    cards.DrawPlayedRow(painter, W - 147 - 29.4 - 42 - RowWidth(rightPlay.size()), (H - 210) / 2, rightPlay);

    // The own turn: clock above the buttons, play / hint / pass in a row.
    const QImage play = LoadProgramImage("images/pai/btnout_normal.png");
    const double y0 = H - 210 - 42 - 42 - play.height();
    const double x1 = (W - 4 * play.width()) / 2;
    painter.drawImage(QPointF(x1, y0), play);
    painter.drawImage(QPointF(x1 + 1.5 * play.width(), y0), LoadProgramImage("images/pai/btntips_focus.png"));
    painter.drawImage(QPointF(x1 + 3 * play.width(), y0), LoadProgramImage("images/pai/btncancel_normal.png"));
    const QImage face = LoadProgramImage("images/game/timel.png");
    const QImage cover = LoadProgramImage("images/game/time.png");
    const QPointF clock((W - face.width()) / 2, H - 210 - 42 - 84 - play.height() - face.height());
    const double progress = 0.45;
    painter.drawImage(clock, face);
    painter.drawImage(clock, cover, QRectF(0, 0, cover.width(), (1 - progress) * 116 + 16));
    const QImage led = LoadProgramImage("images/game/led.png");
    const int digitWidth = led.width() / 10;
    const double digitY = clock.y() + (face.height() - led.height() - 6) * 0.5;
    DrawDigits(painter, led, QPointF(clock.x() + face.width() * 0.5 - digitWidth, digitY), 1.0, 1);
    DrawDigits(painter, led, QPointF(clock.x() + face.width() * 0.5, digitY), 1.0, 8);
    painter.drawImage(QPointF(0, H - play.height()), LoadProgramImage("images/pai/btnleave_normal.png"));
    painter.restore();

    // Cards-left counters over the side hands and the partner's row.
    const QImage number = LoadProgramImage("images/game/num.png");
    const double counterScale = scale * 1.5;
    DrawDigits(painter, number, QPointF(margin + 40 * scale, rootHeight / 2.0 - 20 * counterScale), counterScale, sideCount);
    DrawDigits(painter, number, QPointF(rootWidth - margin - 130 * scale, rootHeight / 2.0 - 20 * counterScale), counterScale, sideCount);
    DrawDigits(painter, number, QPointF(rootWidth / 2.0 - 28 * counterScale, margin + 60 * scale), counterScale, topCount);

    // The frame: the top row of small buttons, right to left from the edge.
    double x = rootWidth;
    for (const char* name : {"btnrighthide", "btnclose", "btnrestore", "btnmin", "", "btnhelp", "btnranking", "btnuseenergy",
             "btnchgpwd", "btnlogin"}) {
        if (!*name) {
            x -= 4;
            continue;
        }
        const QImage button = LoadProgramImage(std::string("images/game/") + name + ".png");
        x -= button.width() + 4;
        painter.drawImage(QPointF(x, 4), button);
    }
    const QImage settings = LoadProgramImage("images/pai/btnuserset.png");
    const QPointF settingsAt(rootWidth - settings.width() - 4, rootHeight - settings.height() - 4);
    painter.drawImage(settingsAt, settings);
    const QImage lookPrevious = LoadProgramImage("images/pai/btnlookprev.png");
    painter.drawImage(QPointF(settingsAt.x() - lookPrevious.width() - 4, rootHeight - lookPrevious.height() - 4), lookPrevious);

    // The own seat's points bar in the top-left corner, two thirds full.
    const QImage left = LoadProgramImage("images/progress/left.png");
    const QImage right = LoadProgramImage("images/progress/right.png");
    const QImage center = LoadProgramImage("images/progress/center.png");
    const QImage bar = LoadProgramImage("images/progress/bar.png");
    const QPointF barAt(16, 40);
    const int length = 180;
    const int inner = length - left.width() - right.width();
    const int filled = inner * 2 / 3;
    painter.drawImage(barAt, left);
    for (int m = 0; m * bar.width() < filled; ++m)
        painter.drawImage(QPointF(barAt.x() + left.width() + m * bar.width(), barAt.y()), bar, QRectF(0, 0, std::min(bar.width(), filled - m * bar.width()), bar.height()));
    for (int at = left.width() + filled; at < left.width() + inner; at += center.width())
        painter.drawImage(QPointF(barAt.x() + at, barAt.y()), center, QRectF(0, 0, std::min(center.width(), left.width() + inner - at), center.height()));
    painter.drawImage(QPointF(barAt.x() + length - right.width(), barAt.y()), right);
    painter.drawImage(QPointF(barAt.x() + length + 2, barAt.y() - 17), LoadProgramImage("images/pai/jf_tip.png"));
    painter.setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9));
    painter.setPen(Qt::white);
    painter.drawText(QRectF(barAt.x(), barAt.y(), length, left.height()), Qt::AlignCenter, QStringLiteral("320/480 分"));
    painter.setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 11));
    painter.drawText(QPointF(16, 30), QStringLiteral("积分赛: 九段   底分: 2"));
    painter.end();

    const QString path = QDir(QString::fromUtf8(TESSORAN_TEST_OUTPUT_DIR)).filePath("table_scene.png");
    ASSERT_TRUE(frame.save(path)) << path.toStdString();
    // The scene is not a blank felt: the own hand's row holds light card faces.
    int light = 0;
    for (int px = 0; px < rootWidth; px += 4)
        if (qGray(frame.pixel(px, rootHeight - 60)) > 200)
            ++light;
    EXPECT_GT(light, 40);
}
