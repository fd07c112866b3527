// The plotter's curves read a growing log row by row and keep their bounds
// with the new rows only: after every kind of change of the log, the points
// and bounds are those a complete rebuild from the log gives, and the
// lines of a curve much denser than the canvas are thinned to the same
// pixels per column.
#include "PlotterTestSupport.h"
#include "ScreenTestSupport.h"

#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterCurve.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreenNavigator.h"

#include <qwt_scale_map.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>

namespace {

// What a rebuild of channel 0 from the whole log gives: the relative times
// against the samples times gain plus offset (scale factor 1).
QVector<QPointF> rebuiltPoints(const C_ComDataLog& log, double gain = 1.0, double offset = 0.0)
{
    // The loop below only stops at the shorter of the two vectors and never looks at the order of
    // the stamps. Where a log has a stamp that does not ascend, the expected points therefore
    // follow whatever this call returns for it.
    const QVector<double> x = log.getVectTimeStampsRelative(C_ComDataLog::kUseStoredTimeBase);
    const QVector<double>& y = log.m_channels.at(0).m_samples;
    QVector<QPointF> points;
    for (int i = 0; i < std::min(x.size(), y.size()); ++i)
        points.append(QPointF(x.at(i), y.at(i) * gain * 1.0 + offset));
    return points;
}

// Needs at least one point, as the first one seeds all four edges. Top is the smallest y, the way
// QRectF counts, so width and height never go negative: (0,5), (1,9), (2,7) give left 0, top 5,
// width 2, height 4.
QRectF boundsOf(const QVector<QPointF>& points)
{
    double left = points.first().x();
    double right = left;
    double top = points.first().y();
    double bottom = top;
    for (const QPointF& point : points) {
        left = std::min(left, point.x());
        right = std::max(right, point.x());
        top = std::min(top, point.y());
        bottom = std::max(bottom, point.y());
    }
    return QRectF(left, top, right - left, bottom - top);
}

// Stamp and sample go in together so both vectors keep the same length. Only channel 0 grows, and
// the plotter is not told: the test has to call updateCurves or setDataLog afterwards.
void appendRow(C_ComDataLog* log, qint64 stamp, double sample)
{
    log->m_timeStamps.append(stamp);
    log->m_channels[0].m_samples.append(sample);
}

TEST(PlotterGrowingLog, PointsAndBoundsAfterEachChangeAreThoseOfARebuild)
{
    const struct {
        const char* name;
        std::function<void(C_ComDataLog*)> change;
        // How the plotter learns of it: an update, or the log handed again.
        bool handAgain;
        double gain;
        double offset;
    } rows[] = {
        {"rows appended above and below the range",
         [](C_ComDataLog* log) {
             // The log starts with samples 5, 9, 7, so 20 and then -3 push the y range out on both
             // sides, to -3 up to 20. The second call reads last() after the first append, which
             // puts it 1000 further on.
             appendRow(log, log->m_timeStamps.last() + 1000, 20);
             appendRow(log, log->m_timeStamps.last() + 1000, -3);
         },
         false, 1.0, 0.0},
        {"emptied and refilled lower with fewer rows",
         [](C_ComDataLog* log) {
             // The channel itself has to survive clearSamples, because appendRow indexes it right
             // after. Samples 1 and 2 lie wholly below the old 5 to 9, so an edge kept from the
             // old rows would show in the bounds.
             log->clearSamples();
             appendRow(log, 1000000000LL, 1);
             appendRow(log, 1000001000LL, 2);
         },
         false, 1.0, 0.0},
        {"refilled from a later start with more rows, the third sample as before",
         [](C_ComDataLog* log) {
             log->clearSamples();
             // Six rows replace three and the third is 7 again, so neither the larger count nor
             // the last sample read before tells this refill from rows merely appended. The first
             // two samples and the start time do differ.
             const double samples[] = {8, 9.5, 7, 6, 6.5, 7.5};
             for (int i = 0; i < 6; ++i)
                 appendRow(log, 2000000000LL + i * 1000, samples[i]);
         },
         false, 1.0, 0.0},
        {"the highest row removed from the end",
         [](C_ComDataLog* log) {
             log->m_timeStamps.removeLast();
             log->m_channels[0].m_samples.removeLast();
         },
         false, 1.0, 0.0},
        {"rows rewritten in place, handed again",
         [](C_ComDataLog* log) { log->m_channels[0].m_samples = {-40, 1, 8}; }, true, 1.0, 0.0},
        {"a stamp that does not ascend, then more rows",
         [](C_ComDataLog* log) {
             appendRow(log, log->m_timeStamps.last(), 50);
             appendRow(log, log->m_timeStamps.last() + 1000, 60);
         },
         false, 1.0, 0.0},
        {"a stamp that goes back before the first one",
         [](C_ComDataLog* log) { appendRow(log, log->m_timeStamps.first() - 500, 6); }, false, 1.0, 0.0},
        {"a stamp that goes back between the earlier ones",
         [](C_ComDataLog* log) { appendRow(log, log->m_timeStamps.last() - 1500, 6); }, false, 1.0, 0.0},
        {"the display unit grows with the span",
         [](C_ComDataLog* log) { appendRow(log, log->m_timeStamps.first() + 40000000000LL, 11); }, false, 1.0, 0.0},
        {"a negative gain and an offset", [](C_ComDataLog*) {}, false, -2.0, 3.0},
        {"samples missing for the newest stamps",
         [](C_ComDataLog* log) { log->m_timeStamps.append(log->m_timeStamps.last() + 1000); }, false, 1.0, 0.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PlotterHost h;
        C_ComDataLog log = makeLog({{1, 0, {5, 9, 7}}}, 3);
        // Picked by the row's name, so renaming that row would quietly drop this setting. It is
        // set before the log is shown, so that the points checked first already use it.
        if (QByteArray(row.name).contains("display unit"))
            log.m_timeBase = C_ComDataLog::kUseDisplayTimeUnit;
        h.plotter->setDataLog(&log, true);
        // Curve and rebuild must agree before the change, so that a later mismatch can only come
        // from the change or from the gain and offset.
        ASSERT_EQ(pointsOf(h.curve(0)), rebuiltPoints(log));
        // Set after the curve was filled, so points already read must change too. With gain -2 and
        // offset 3, samples 5, 9, 7 become -7, -15, -11: the highest sample turns into the lowest
        // point, and the y range is -15 to -7.
        if (row.gain != 1.0 || row.offset != 0.0) {
            h.control(0)->setGain(row.gain);
            h.control(0)->setOffsetY(row.offset);
            h.screen()->setScaleCorrEnabled(true);
        }

        row.change(&log);
        // Rewriting the samples in place leaves the row count and the stamps as they were, so that
        // case hands the log over again instead of asking for an update.
        if (row.handAgain)
            h.plotter->setDataLog(&log, true);
        else
            h.plotter->updateCurves(true);

        const QVector<QPointF> expected = rebuiltPoints(log, row.gain, row.offset);
        EXPECT_EQ(pointsOf(h.curve(0)), expected);
        EXPECT_EQ(h.curve(0)->boundingRect(), boundsOf(expected));
        // The zoom base may be larger than the curve, so containing the bounds is enough here,
        // while the curve's own rectangle has to match them.
        EXPECT_TRUE(h.screen()->navigator()->zoomBase().contains(boundsOf(expected)));
        EXPECT_EQ(h.attached(0), expected.size() >= 2);
    }
}

TEST(PlotterGrowingLog, AnotherLogOrNoneEmptiesTheCurvesUntilTheNextUpdate)
{
    PlotterHost h;
    // Held by pointer so that it can be destroyed in the middle of the test, while the plotter
    // lives on.
    auto first = std::make_unique<C_ComDataLog>(makeLog({{1, 0, {5, 9, 7}}}, 3));
    h.plotter->setDataLog(first.get(), true);
    ASSERT_EQ(h.curve(0)->dataSize(), 3u);

    // The caller may delete the earlier log once another is shown: no
    // curve reads it any more (the address sanitizer watches).
    C_ComDataLog second = makeLog({{1, 0, {1, 2}}}, 2);
    // Showing the second log must by itself let go of the first, since the first is deleted before
    // any update. The curve stays empty until updateCurves fills it from the new log.
    h.plotter->setDataLog(&second, false);
    first.reset();
    EXPECT_EQ(h.curve(0)->dataSize(), 0u);
    EXPECT_EQ(pointsOf(h.curve(0)), QVector<QPointF>());
    h.plotter->updateCurves(false);
    EXPECT_EQ(pointsOf(h.curve(0)), rebuiltPoints(second));

    h.plotter->setDataLog(nullptr, false);
    EXPECT_EQ(h.curve(0)->dataSize(), 0u);
}

TEST(PlotterGrowingLog, NonFiniteSamplesKeepTheCurveOffTheScreenUntilTheyAreGone)
{
    ScreenReports reports;
    PlotterHost h;
    C_ComDataLog log = makeLog({{1, 0, {5, 9, 7}}}, 3);
    h.plotter->setDataLog(&log, true);
    ASSERT_TRUE(h.attached(0));
    h.plotter->resetScreen();
    // One infinite sample makes the height of the bounds infinite. A running maximum could never
    // come down from that, which is why the refill below must start the bounds afresh.
    appendRow(&log, log.m_timeStamps.last() + 1000, std::numeric_limits<double>::infinity());
    h.plotter->updateCurves(true);
    EXPECT_FALSE(std::isfinite(h.curve(0)->boundingRect().height()));
    EXPECT_FALSE(h.attached(0)) << "bounds that are not finite are refused";
    EXPECT_EQ(reports.received().size(), 1u);

    // Emptied and refilled: the bounds are those of the new rows.
    log.clearSamples();
    appendRow(&log, 1000000000LL, 1);
    appendRow(&log, 1000001000LL, 4);
    h.plotter->updateCurves(true);
    // Two stamps 1000 apart give relative times 0 and 1, and the samples 1 and 4 give top 1 and
    // height 3.
    EXPECT_EQ(h.curve(0)->boundingRect(), QRectF(0, 1, 1, 3));
    EXPECT_TRUE(h.attached(0));
}

TEST(PlotterCurveThinning, EachPixelColumnKeepsItsFirstLowestHighestAndLastPoint)
{
    // 1000 units of time on 100 pixels make 10 units per pixel column. The y map runs backwards,
    // from 300 down to 0, so a larger sample gets a smaller pixel y.
    QwtScaleMap xMap;
    xMap.setScaleInterval(0.0, 1000.0);
    xMap.setPaintInterval(0.0, 100.0);
    QwtScaleMap yMap;
    yMap.setScaleInterval(-2.0, 2.0);
    yMap.setPaintInterval(300.0, 0.0);

    // The last point maps to x = 100 and opens a column of its own, so there are 101 columns. 404
    // points are four for each, as many as a thinned line may hold, so thinning gains nothing;
    // 20000 are about 200 per column.
    const struct {
        const char* name;
        int points;
        bool thinned;
    } rows[] = {
        {"few points per column: drawn whole", 404, false},
        {"many points per column", 20000, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        C_UiDataVisuPlotterCurve curve;
        QVector<QPointF> points;
        for (int i = 0; i < row.points; ++i) {
            const double t = 1000.0 * i / (row.points - 1);
            // The fast sine swings about 20 times within one column, so a column's lowest and
            // highest points mostly lie between its first and last. A line keeping only the ends
            // would fail. The sum stays within 1.7, inside the y map's range.
            points.append(QPointF(t, std::sin(t / 40.0) + 0.7 * std::sin(t * 13.0)));
        }
        curve.setSamples(points);
        // The last two arguments are the first and last sample index, both included. An empty
        // result means that the curve is to be drawn whole.
        const QPolygonF line = curve.thinnedPolyline(xMap, yMap, 0, row.points - 1);
        ASSERT_EQ(!line.isEmpty(), row.thinned);
        if (!row.thinned)
            continue;

        // Per column: the mapped points of all samples against the line's.
        struct Extent {
            QPointF first;
            QPointF last;
            // Low and high are meant as seen on the screen, where pixel y grows downwards. Low is
            // thus the largest pixel y and starts at minus infinity, high the smallest and starts
            // at plus infinity.
            double low = -std::numeric_limits<double>::infinity();
            double high = std::numeric_limits<double>::infinity();
            int count = 0;
        };
        const auto extents = [](const QVector<QPointF>& mapped) {
            std::map<long long, Extent> columns;
            for (const QPointF& point : mapped) {
                // Points at x 37.2 and 37.9 both fall into column 37. A new column starts with
                // count 0, which marks its first point; the last one is simply overwritten, so the
                // points must come in time order.
                Extent& column = columns[static_cast<long long>(std::floor(point.x()))];
                if (column.count++ == 0)
                    column.first = point;
                column.last = point;
                column.low = std::max(column.low, point.y());
                column.high = std::min(column.high, point.y());
            }
            return columns;
        };
        QVector<QPointF> mapped;
        // Mapped with the same two maps the curve was given, and not rounded, so the comparisons
        // below can ask for equal values without a tolerance.
        for (const QPointF& point : points)
            mapped.append(QPointF(xMap.transform(point.x()), yMap.transform(point.y())));
        const std::map<long long, Extent> all = extents(mapped);
        const std::map<long long, Extent> drawn = extents(line);
        // Stops the test here if columns were lost, before the lookup by column below, which
        // throws for a missing key.
        ASSERT_EQ(drawn.size(), all.size());
        EXPECT_LE(line.size(), 4 * static_cast<int>(all.size()));
        for (const auto& column : all) {
            const Extent& kept = drawn.at(column.first);
            EXPECT_EQ(kept.first, column.second.first);
            EXPECT_EQ(kept.last, column.second.last);
            EXPECT_EQ(kept.low, column.second.low);
            EXPECT_EQ(kept.high, column.second.high);
        }
    }
}

} // namespace
