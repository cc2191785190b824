#include "foundation/EmbeddedModule.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <thread>
#include <vector>

using namespace norvelin;

extern "C" const unsigned char norvelin_test_answer_module_begin[];
extern "C" const unsigned char norvelin_test_answer_module_end[];

namespace {

const EmbeddedModuleImage kAnswer{"norvelin-test-answer", norvelin_test_answer_module_begin, norvelin_test_answer_module_end};

} // namespace

TEST(EmbeddedModule, TheCarriedModuleLoadsOnceFromAnyThread) {
    std::vector<void*> found(4, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < found.size(); ++i)
        threads.emplace_back([&found, i] {
            auto entry = loadEmbeddedModule(kAnswer, "norvelin_test_answer");
            found[i] = entry ? *entry : nullptr;
        });
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(found[0]);
    for (void* entry : found) EXPECT_EQ(entry, found[0]);
    EXPECT_EQ(reinterpret_cast<int (*)()>(found[0])(), 42);
}

TEST(EmbeddedModule, SaysWhyAModuleCannotBeUsed) {
    const auto missing = loadEmbeddedModule(kAnswer, "norvelin_no_such_entry");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().contains(QStringLiteral("norvelin_no_such_entry"))) << missing.error().toStdString();

    static const QByteArray garbage(4096, 'x');
    const auto* bytes = reinterpret_cast<const unsigned char*>(garbage.constData());
    const auto broken = loadEmbeddedModule({"norvelin-broken", bytes, bytes + garbage.size()}, "norvelin_test_answer");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().startsWith(QStringLiteral("norvelin-broken cannot be loaded"))) << broken.error().toStdString();

    const auto absent = loadEmbeddedModule({"norvelin-absent", nullptr, nullptr}, "norvelin_test_answer");
    ASSERT_FALSE(absent);
    EXPECT_TRUE(absent.error().contains(QStringLiteral("norvelin-absent"))) << absent.error().toStdString();
}
