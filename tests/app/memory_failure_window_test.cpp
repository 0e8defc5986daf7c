#include "window_testing.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <sys/resource.h>
#include <unistd.h>

using namespace fluxel;
using namespace fluxel::testing_support;

// This program's own allocation functions, so that a test can make one
// allocation fail as it would with too little memory left, and so that a
// failed allocation throws std::bad_alloc under AddressSanitizer too, whose
// own operator new ends the process instead.
namespace {

std::atomic<std::size_t> failingAllocationSize{0}; // 0: none fails

void* Allocate(std::size_t size)
{
    if (size != 0 && size == failingAllocationSize.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* AllocateOrNull(std::size_t size) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

// The address space the process has mapped, in bytes.
std::size_t MappedBytes()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (statm) {
        if (std::fscanf(statm, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return std::size_t(pages) * std::size_t(sysconf(_SC_PAGESIZE));
}

// Holds the process to its address space now and extraBytes more, as
// ulimit -v does, until it goes.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::size_t extraBytes)
    {
        getrlimit(RLIMIT_AS, &before_);
        const rlimit limit{MappedBytes() + extraBytes, before_.rlim_max};
        setrlimit(RLIMIT_AS, &limit);
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &before_); }

private:
    rlimit before_{};
};

// Answers every modal message box that comes up while it lives, and counts
// them.
struct MessageBoxCounter {
    MessageBoxCounter()
    {
        Poll.setInterval(10);
        QObject::connect(&Poll, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                Texts << box->text();
                box->defaultButton()->click();
            }
        });
        Poll.start();
    }
    QStringList Texts;
    QTimer Poll;
};

#ifdef FLUXEL_INSTRUMENTED
// In the sanitized build, a request beyond what AddressSanitizer can hold
// returns null, as the plain allocator's does, instead of ending the process.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

class MemoryFailureWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> window;

private slots:
    void init()
    {
        window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup()
    {
        failingAllocationSize = 0;
        window.reset();
    }

    void failedRenderLeavesTheProgramUsable_data()
    {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<qulonglong>("failingBytes");
        // More pixels than any memory holds, as on a huge screen.
        QTest::newRow("too large for memory") << QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX) << 0ull;
        // The map takes a byte a pixel.
        QTest::newRow("map fails") << QSize(333, 222) << 1ull * 333 * 222;
    }
    void failedRenderLeavesTheProgramUsable()
    {
        QFETCH(QSize, area);
        QFETCH(qulonglong, failingBytes);
        PictureArea(*window)->resize(area);
        failingAllocationSize = failingBytes;
        {
            MessageBoxAnswerer answerer;
            RenderButton(*window)->click();
            QVERIFY2(answerer.Text.contains("Arbeitsspeicher"), qPrintable(answerer.Text));
        }
        failingAllocationSize = 0;
        QVERIFY(!window->isBusy());
        QVERIFY(RenderButton(*window)->isEnabled());
        QVERIFY(PaletteBox(*window)->isEnabled());

        MessageBoxAnswerer noFailureShown;
        PaletteBox(*window)->setCurrentIndex(PaletteBox(*window)->findText("grey"));
        RotationButton(*window)->click();
        window->advanceRotation();
        RotationButton(*window)->click();
        const std::uint32_t state = window->randomSource().GeneratorState;
        window->resize(300, 300);
        const HeightMap expected = GeneratedMap(300, 244, 1, state);
        QCOMPARE(window->heightMap().Cells, expected.Cells);
        QCOMPARE(ShownPicture(*window), ExpectedPicture(expected, StoredPalette("grey")));
        QCOMPARE(noFailureShown.Text, QString());
    }

    // An 8000x6000 picture's map fits in the memory left, the window's
    // pixels to show it do not: nothing is drawn, the user is told once
    // however often the window paints, once more for a copy that finds no
    // memory, and the program goes on.
    void paintWithoutMemoryIsReportedOnce()
    {
#ifdef FLUXEL_INSTRUMENTED
        QSKIP("AddressSanitizer maps more address space than a limit can leave it");
#endif
        MessageBoxCounter messages;
        {
            // The map takes 48 MB, the window's backing store 195 MB.
            const AddressSpaceLimit limit(100 << 20);
            window->resize(8000, 6000 + kControlStripHeight);
            QTest::qWait(100);
            for (int paint = 0; paint < 5; ++paint) {
                PictureArea(*window)->repaint();
                QTest::qWait(50);
            }
            PaletteBox(*window)->setCurrentIndex(PaletteBox(*window)->findText("grey"));
            QTest::qWait(100);
            QCOMPARE(messages.Texts.size(), 1);
            // A copy needs an image of the picture's size too: it is a
            // failed action of its own.
            PictureCommand(*window, "Bild kopieren")->trigger();
            QTest::qWait(100);
        }
        QCOMPARE(window->heightMap().Width, 8000);
        QCOMPARE(messages.Texts.size(), 2);
        for (const QString& text : messages.Texts)
            QVERIFY2(text.contains("Arbeitsspeicher"), qPrintable(text));

        const std::uint32_t state = window->randomSource().GeneratorState;
        window->resize(300, 300);
        QTest::qWait(50);
        const HeightMap expected = GeneratedMap(300, 244, 1, state);
        QCOMPARE(ShownPicture(*window), ExpectedPicture(expected, StoredPalette("grey")));
        QCOMPARE(messages.Texts.size(), 2);
    }
};

QTEST_MAIN(MemoryFailureWindowTest)
#include "memory_failure_window_test.moc"
