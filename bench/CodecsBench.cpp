// norvelin-bench codecs: throughput of the SRT and ASS codecs and of the styled ASS writer. Where a
// codec is compared with another parser (libass, Python), the two sides take turns within the run.
#include "BenchRegistry.h"

#include "formats/ASSCodec.h"
#include "formats/BurnInScript.h"
#include "formats/SRTCodec.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

#ifdef NORVELIN_HAVE_LIBASS
extern "C" {
#include <ass/ass.h>
}
#endif

namespace norvelin::bench {
namespace {

// Formats a millisecond count with the SRT codec's own time formatter, so the generated input uses
// exactly the timestamp form the decoder reads back.
QString srtTime(qint64 ms) { return SRTCodec::formatTime(Duration::fromMilliseconds(ms)); }

// Builds `events` cues on a fixed grid: cue i starts at i*2500 ms and lasts 2000 ms, so cues never
// overlap; e.g. i=2 spans 5000 to 7000 ms. Each cue has two text lines with accented characters,
// so the UTF-8 byte count exceeds the character count.
QByteArray makeSrt(int events) {
    QString out;
    for (int i = 0; i < events; ++i) {
        const qint64 start = qint64(i) * 2500;
        out += QString::number(i + 1) + '\n' + srtTime(start) + " --> " + srtTime(start + 2000) + '\n';
        out += QStringLiteral("Linha %1 de uma legenda com acentuação,\ne uma segunda linha.\n\n").arg(i);
    }
    return out.toUtf8();
}

// One Default style on a 1920x1080 script, then `events` Dialogue lines on the same 2500 ms grid
// as makeSrt; each text carries an italic override tag and a \N hard break, so decoding meets tags
// and breaks on every line.
QByteArray makeAss(int events) {
    QString out = QStringLiteral(
        "[Script Info]\nTitle: Bench\nScriptType: v4.00+\nWrapStyle: 0\nPlayResX: 1920\nPlayResY: 1080\n\n"
        "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
        "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
        "MarginR, MarginV, Encoding\n"
        "Style: Default,Arial,40,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,1,2,10,10,10,1\n\n"
        "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n");
    for (int i = 0; i < events; ++i) {
        const qint64 start = qint64(i) * 2500;
        out += "Dialogue: 0," + ASSCodec::formatTime(Duration::fromMilliseconds(start)) + ',' +
               ASSCodec::formatTime(Duration::fromMilliseconds(start + 2000)) +
               QStringLiteral(",Default,,0,0,0,,{\\i1}Linha %1 de uma legenda com acentuação,\\Ne uma segunda linha.\n").arg(i);
    }
    return out.toUtf8();
}

// Best of several runs, in seconds; at least five runs (the first ones pay for fresh pages) and about half a second in all.
double bestSeconds(const std::function<void()>& work) {
    // `best` starts above any real duration, so the first run always replaces it.
    double best = 1e300, total = 0;
    // At least five runs, then more while their sum stays under half a second, capped at 200. E.g.
    // a 1 ms workload stops at the cap (200 runs, 0.2 s), while a 0.2 s workload stops after five
    // (1 s).
    for (int run = 0; run < 5 || (total < 0.5 && run < 200); ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = std::min(best, s);
        total += s;
    }
    return best;
}

// Both sides in turn, run after run (each run starting with the other side), so a change in the machine's
// load touches both alike: the best of each, in seconds.
std::pair<double, double> bestAlternating(const std::function<void()>& ours, const std::function<void()>& theirs) {
    double bestOurs = 1e300, bestTheirs = 1e300, total = 0;
    const auto timed = [&](const std::function<void()>& work) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // `total` sums both sides' times, so the loop's one-second budget counts the pair
        // together.
        total += s;
        return s;
    };
    // The same stopping rule as bestSeconds, but with a one-second budget; each pass times both
    // sides, so the cap of 200 passes means at most 400 timed calls.
    for (int run = 0; run < 5 || (total < 1.0 && run < 200); ++run) {
        // Even passes run ours first and odd passes theirs first, so any advantage of going
        // second, such as warm caches, falls to each side equally often.
        if (run % 2 == 0) {
            bestOurs = std::min(bestOurs, timed(ours));
            bestTheirs = std::min(bestTheirs, timed(theirs));
        } else {
            bestTheirs = std::min(bestTheirs, timed(theirs));
            bestOurs = std::min(bestOurs, timed(ours));
        }
    }
    return {bestOurs, bestTheirs};
}

// Prints "<name>: <value> <unit>" with two decimals, the line form BenchRegistry.h gives for every
// subcommand.
void figure(const char* name, double value, const char* unit) { std::printf("%s: %.2f %s\n", name, value, unit); }

// Decimal megabytes (1e6 bytes) per second; e.g. 5,000,000 bytes in 0.01 s gives 500 MB/s.
double mbPerSecond(qsizetype bytes, double seconds) { return double(bytes) / 1e6 / seconds; }

// Scripting-language SRT parsers, timed inside the interpreter (start-up excluded): a minimal
// regular-expression parser, and the "srt" library (Debian's python3-srt) when it is installed.
struct PythonTimes {
    double regex = 0;
    std::optional<double> library;
};

std::optional<PythonTimes> pythonSrtSeconds(const QByteArray& srt) {
    // Looks in /usr/bin first, then anywhere on PATH; with no python3 at all the comparison is
    // left out rather than failing the run.
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty()) python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) return std::nullopt;
    // The data goes to the child through a temporary file named in argv[1], because -c already
    // carries the script; flush makes the bytes visible before the child reads them.
    QTemporaryFile file;
    if (!file.open()) return std::nullopt;
    file.write(srt);
    file.flush();
    // The script prints the best of three regex parses on its first line, and a second line only
    // when the srt module imports.
    const char* script = R"PY(
import re, sys, time
data = open(sys.argv[1], encoding='utf-8').read()
def ts(t):
    h, m, s = t.strip().replace(',', '.').split(':')
    return int(h) * 3600 + int(m) * 60 + float(s)
def parse(text):
    out = []
    for block in re.split(r'\n\s*\n', text.strip()):
        lines = block.splitlines()
        if len(lines) < 3 or ' --> ' not in lines[1]:
            continue
        a, b = lines[1].split(' --> ')
        out.append((ts(a), ts(b), '\n'.join(lines[2:])))
    return out
def best(f):
    b = 1e9
    for _ in range(3):
        t0 = time.perf_counter(); f(); b = min(b, time.perf_counter() - t0)
    return b
print(best(lambda: parse(data)))
try:
    import srt
    print(best(lambda: list(srt.parse(data))))
except ImportError:
    pass
)PY";
    QProcess process;
    process.start(python, {QStringLiteral("-c"), QString::fromUtf8(script), file.fileName()});
    // Waits up to ten minutes (600000 ms); a timeout, a crash or a non-zero exit makes the whole
    // Python comparison absent.
    if (!process.waitForFinished(600000) || process.exitCode() != 0) return std::nullopt;
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    PythonTimes times;
    bool ok = false;
    // The first line must parse as a number, or no times are returned; a second line, when
    // present, fills `library`.
    times.regex = lines.value(0).toDouble(&ok);
    if (!ok) return std::nullopt;
    if (lines.size() > 1) times.library = lines[1].toDouble();
    return times;
}

SubtitleGroup makeStyledGroup(int events, int looks) {
    SubtitleGroup group;
    group.id = QUuid::createUuid();
    group.defaultStyle = CaptionAppearance::defaultAppearance();
    for (int i = 0; i < events; ++i) {
        CaptionAppearanceOverride o;
        const int look = i % looks;
        o.positionY = CaptionFieldOverride<double>::set(0.5 + look * 0.004);
        if (look % 2) o.textColor = CaptionFieldOverride<CaptionColor>::set(CaptionColor::fromHex("#FFCC00"));
        group.document.events.push_back(SubtitleEvent(std::nullopt, Duration::fromMilliseconds(qint64(i) * 2500),
                                                      Duration::fromMilliseconds(qint64(i) * 2500 + 2000), "Default",
                                                      look == 0 ? std::nullopt : std::optional(o),
                                                      SubtitleText::plain(QStringLiteral("Linha {%1} C:\\pasta\ncom quebra").arg(i))));
    }
    return group;
}

// For each size, each codec decodes and then encodes the document it has just decoded; the event
// counts are checked before any figure of that size is printed.
int run(const QStringList&) {
    const SRTCodec srt;
    const ASSCodec ass;
    for (int events : {1000, 10000, 100000}) {
        const QByteArray srtBytes = makeSrt(events);
        const QByteArray assBytes = makeAss(events);
        SubtitleDocument srtDoc, assDoc;
        // `srtDoc` keeps the last decode, which the encode timing and the count check then use.
        const double srtDecode = bestSeconds([&] { srtDoc = *srt.decode(srtBytes); });
        const double srtEncode = bestSeconds([&] { (void)srt.encode(srtDoc); });
        const double assDecode = bestSeconds([&] { assDoc = *ass.decode(assBytes); });
        const double assEncode = bestSeconds([&] { (void)ass.encode(assDoc); });
        // A decoder that dropped or merged cues would otherwise show higher throughput; a mismatch
        // ends the run with 1 and prints nothing for this size.
        if (srtDoc.events.size() != events || assDoc.events.size() != events) {
            std::fprintf(stderr, "decoded event count mismatch\n");
            return 1;
        }
        // events / 1000 gives 1, 10 and 100, so names read e.g. "srt_decode_10k".
        const QByteArray k = QByteArray::number(events / 1000) + "k";
        figure(("srt_decode_" + k).constData(), mbPerSecond(srtBytes.size(), srtDecode), "MB/s");
        figure(("srt_encode_" + k).constData(), mbPerSecond(srtBytes.size(), srtEncode), "MB/s");
        figure(("ass_decode_" + k).constData(), mbPerSecond(assBytes.size(), assDecode), "MB/s");
        figure(("ass_encode_" + k).constData(), mbPerSecond(assBytes.size(), assEncode), "MB/s");
#ifdef NORVELIN_HAVE_LIBASS
        {
            ASS_Library* library = ass_library_init();
            // An empty message callback keeps libass logging off the output, so only figures reach
            // stdout.
            ass_set_message_cb(library, [](int, const char*, va_list, void*) {}, nullptr);
            // ass_read_memory takes a non-const char pointer, so libass gets a mutable copy of its
            // own instead of assBytes.
            QByteArray copy = assBytes;
            const auto [oursTurn, libass] = bestAlternating([&] { assDoc = *ass.decode(assBytes); }, [&] {
                ASS_Track* track = ass_read_memory(library, copy.data(), size_t(copy.size()), nullptr);
                ass_free_track(track);
            });
            ass_library_done(library);
            figure(("ass_decode_alternating_with_libass_" + k).constData(), mbPerSecond(assBytes.size(), oursTurn), "MB/s");
            figure(("libass_read_memory_" + k).constData(), mbPerSecond(assBytes.size(), libass), "MB/s");
            // libass seconds over ours: above 1 means our decoder was faster; e.g. 0.04 s against
            // 0.01 s prints 4.00 x.
            figure(("ass_decode_vs_libass_" + k).constData(), libass / oursTurn, "x");
        }
#endif
        // Python runs in its own process (timed inside the interpreter), three times, each turn after or
        // before a turn of ours.
        std::optional<PythonTimes> py;
        double oursTurns = 1e300;
        // Three turns in alternating order (Python first on turns 0 and 2, ours first on turn 1);
        // each side keeps its best across turns.
        for (int turn = 0; turn < 3; ++turn) {
            const auto pythonTurn = [&] {
                const auto times = pythonSrtSeconds(srtBytes);
                if (!times) return false;
                // The first successful turn seeds `py`; later turns can only lower its times.
                if (!py) py = times;
                py->regex = std::min(py->regex, times->regex);
                // value_or(1e300) lets a library time from a later turn fill one that is still
                // empty.
                if (times->library) py->library = std::min(py->library.value_or(1e300), *times->library);
                return true;
            };
            const auto oursTurn = [&] { oursTurns = std::min(oursTurns, bestSeconds([&] { srtDoc = *srt.decode(srtBytes); })); };
            if (turn % 2 == 0) {
                // A Python failure ends the turns; if it fails on the first turn, `py` stays empty
                // and none of the Python figures, ours included, are printed.
                if (!pythonTurn()) break;
                oursTurn();
            } else {
                oursTurn();
                if (!pythonTurn()) break;
            }
        }
        if (py) {
            // Our figure here comes from the alternating turns, not from srtDecode above, so both
            // sides were timed under the same load.
            figure(("srt_decode_alternating_with_python_" + k).constData(), mbPerSecond(srtBytes.size(), oursTurns), "MB/s");
            figure(("python_regex_srt_parse_" + k).constData(), mbPerSecond(srtBytes.size(), py->regex), "MB/s");
            figure(("srt_decode_vs_python_regex_" + k).constData(), py->regex / oursTurns, "x");
            if (py->library) {
                figure(("python_srt_library_parse_" + k).constData(), mbPerSecond(srtBytes.size(), *py->library), "MB/s");
                figure(("srt_decode_vs_python_srt_library_" + k).constData(), *py->library / oursTurns, "x");
            }
        }
        // VmHWM never falls, so each size's peak includes every earlier size.
        figure(("peak_rss_after_" + k).constData(), double(peakRssKiB()) / 1024.0, "MiB");
    }
    {
        // One 6.4 MB cue arriving as an extraction's output does (4 KiB pieces) against the same bytes whole.
        QByteArray cue = "1\n00:00:01,000 --> 01:00:00,000\n";
        while (cue.size() < 6400 * 1000) cue += "uma linha longa de uma legenda enorme, sem fim\n";
        // A short second cue follows the huge one, so the decoder must close the long cue and
        // begin another.
        cue += "\n2\n01:00:01,000 --> 01:00:02,000\nfim\n";
        // The whole buffer in one decode, against 4 KiB slices fed to the stream decoder and then
        // finish(); the last slice takes only size - at bytes, so no slice reaches past the end.
        const double whole = bestSeconds([&] { (void)srt.decode(cue); });
        const double pieces = bestSeconds([&] {
            SRTStreamDecoder decoder;
            for (qsizetype at = 0; at < cue.size(); at += 4096)
                decoder.feed(QByteArrayView(cue).sliced(at, std::min<qsizetype>(4096, cue.size() - at)));
            (void)decoder.finish();
        });
        // Seconds times 1000 gives milliseconds.
        figure("srt_one_6_4mb_cue_whole", whole * 1000, "ms");
        figure("srt_one_6_4mb_cue_in_4kib_pieces", pieces * 1000, "ms");
    }
    const SubtitleGroup styled = makeStyledGroup(10000, 100);
    QString script;
    const double writer = bestSeconds([&] { script = makeBurnInScript(styled, 1920, 1080); });
    // Counts style definitions by their line prefix; the run exits with 0 only when exactly 100
    // are found, matching the 100 looks of makeStyledGroup.
    const qsizetype styles = script.count(QStringLiteral("\nStyle: NorveLin"));
    figure("styled_writer_10k_events_100_looks", writer * 1000, "ms");
    figure("styled_writer_10k_throughput", mbPerSecond(script.toUtf8().size(), writer), "MB/s");
    figure("styled_writer_styles", double(styles), "styles");
    figure("peak_rss_end", double(peakRssKiB()) / 1024.0, "MiB");
    return styles == 100 ? 0 : 1;
}

// The two-argument Register, which the header describes as the form for a subcommand that takes no
// arguments.
const Register registration("codecs", run);

} // namespace
} // namespace norvelin::bench
