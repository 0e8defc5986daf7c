#include "window_testing.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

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

#ifdef __SANITIZE_ADDRESS__
// A request beyond what AddressSanitizer can hold returns null, as the plain
// allocator's does, instead of ending the process.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

class MemoryFailureWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form;

private slots:
    void init()
    {
        form = std::make_unique<TForm1>();
        form->show();
    }
    void cleanup()
    {
        failingAllocationSize = 0;
        form.reset();
    }

    void failedRenderLeavesTheProgramUsable_data()
    {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<qulonglong>("failingBytes");
        // More pixels than any memory holds, as on a huge screen.
        QTest::newRow("too large for memory") << QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX) << 0ull;
        // The window's 32-bit image takes four bytes a pixel, its map one.
        QTest::newRow("image fails") << QSize(333, 222) << 4ull * 333 * 222;
        QTest::newRow("image made, map fails") << QSize(333, 222) << 1ull * 333 * 222;
    }
    void failedRenderLeavesTheProgramUsable()
    {
        QFETCH(QSize, area);
        QFETCH(qulonglong, failingBytes);
        form->PaintBox1->resize(area);
        failingAllocationSize = failingBytes;
        {
            MessageBoxAnswerer answerer;
            form->Button1->click();
            QVERIFY2(answerer.Text.contains("Arbeitsspeicher"), qPrintable(answerer.Text));
        }
        failingAllocationSize = 0;
        QVERIFY(!form->IsBusy());
        QVERIFY(form->Button1->isEnabled());
        QVERIFY(form->CB1->isEnabled());

        MessageBoxAnswerer noFailureShown;
        form->CB1->setCurrentIndex(form->CB1->findText("grey"));
        form->Button2->click();
        form->Timer1Timer();
        form->Button2->click();
        const std::uint32_t state = form->Random().GeneratorState;
        form->resize(300, 300);
        const HeightMap expected = GeneratedMap(300, 244, 1, state);
        QCOMPARE(form->PictureMap().Cells, expected.Cells);
        QCOMPARE(ShownPicture(*form), ExpectedPicture(expected, StoredPalette("grey")));
        QCOMPARE(noFailureShown.Text, QString());
    }
};

QTEST_MAIN(MemoryFailureWindowTest)
#include "memory_failure_window_test.moc"
