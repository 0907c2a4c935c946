// The service routing catalogue against the fake backend and its built-in fallback, and the icon
// view: the keyword groups of the fallback tile, and what it shows for bytes, a pending load and
// bytes that are no image.
#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include "app/api/schema/usermanager_support.pb.h"
#include "app/routing/apps/ui/app_icon.h"
#include "app/routing/catalog/service_routing_catalog.h"
#include "testing/backend/demo_backend_data.h"
#include "tests/app/api/support/api_fixture.h"

namespace zelvo {
namespace {

using testing::runTask;
using Strings = std::vector<std::string>;

// Checks where the routing catalogue takes its entries from and what an application icon ends up
// drawing. The catalogue tests send searches through the API client to a fake backend, first
// signed in and then without tokens, and also call pageOf and toCatalogItem directly with
// hand-made messages to reach answers the demo data does not give. The icon tests look up the
// fallback glyph and colour by name and detail, then paint AppIcon into an image and read single
// pixels. Loads end through a Completer, and their effect shows once events have been drained.
Strings bundleIdsOf(const AppCatalogPage& page) {
    Strings out;
    for (const auto& item : page.items) out.push_back(item.bundleId);
    return out;
}

class CatalogTest : public testing::ApiFixture {
protected:
    // The demo tokens must be stored before loadStoredTokens, which is what hands them to the
    // client; without them the backend refuses the search.
    void SetUp() override {
        ApiFixture::SetUp();
        testing::installDemoBackendData(backend);
        storeTokens(testing::kDemoAccessToken, testing::kDemoRefreshToken, testing::kDemoUserId);
        runTask(client->loadStoredTokens());
    }
};

TEST_F(CatalogTest, TheBackendsActiveEntriesAreTheAnswer) {
    ServiceRoutingCatalogRepository catalog(*client);
    const AppCatalogPage all = runTask(catalog.search(0, ""));
    EXPECT_EQ(bundleIdsOf(all), (Strings{"com.quennaford.demo.chat", "com.quennaford.demo.tube", "com.quennaford.demo.quest"}));
    EXPECT_EQ(all.items[0].iconUrl, "https://demo.zelvo.test/icons/Demo Chat.png");
    EXPECT_EQ(all.items[2].iconUrl, std::nullopt);
    // The total of 5 is the backend's own figure and is not recounted from the three entries that
    // remain.
    EXPECT_EQ(std::tie(all.page, all.pageSize, all.total), std::make_tuple(1, 100, 5));
    const auto calls = backend.callsTo("usermanager.UserManager", "SearchServiceRoutingCatalog");
    ASSERT_EQ(calls.size(), 1u);
    const auto request = calls[0].requestAs<usermanager::SearchServiceRoutingCatalogRequest>();
    EXPECT_EQ(request.page(), 1u);  // page 0 asks for page 1
    EXPECT_EQ(request.platform(), "ios");

    // A search with nothing usable is an empty page, not the built-in list.
    const AppCatalogPage none = runTask(catalog.search(1, "nothing like it"));
    // The backend did answer here, so its empty result stands even though a built-in list exists.
    EXPECT_TRUE(none.items.empty());
    EXPECT_EQ(none.total, 0);
    const AppCatalogPage games = runTask(catalog.search(1, "GAMES"));
    EXPECT_EQ(bundleIdsOf(games), Strings{"com.quennaford.demo.quest"});
}

// With the call refused, the repository searches its built-in list itself. A query of spaces
// counts as blank and gives all 44 entries, and letter case is ignored: "GOOGLE" finds ids such as
// com.google.Tachyon.
TEST_F(CatalogTest, WithoutAnAnswerTheBuiltInListStandsIn) {
    runTask(client->clearTokens());  // the backend refuses the call
    ServiceRoutingCatalogRepository catalog(*client);
    const AppCatalogPage all = runTask(catalog.search(1, "  "));
    ASSERT_EQ(all.items.size(), 44u);
    EXPECT_EQ(all.total, 44);
    EXPECT_EQ(all.items.front().name, "Telegram");
    EXPECT_EQ(all.items.back().bundleId, "com.midasplayer.apps.candycrushsaga");
    // The check for a value comes first, so the string is never read from an empty optional; rfind
    // with position 0 tests for a prefix.
    for (const auto& item : all.items) EXPECT_TRUE(item.iconUrl && item.iconUrl->rfind("https://", 0) == 0);
    EXPECT_EQ(runTask(catalog.search(1, "game")).items.size(), 17u);
    EXPECT_EQ(bundleIdsOf(runTask(catalog.search(1, "GOOGLE"))),
              (Strings{"com.google.ios.youtube", "com.google.Tachyon", "com.google.ios.youtubemusic", "com.google.Dynamite"}));
    // All 44 entries fit on page 1, so page 2 is empty rather than a repeat.
    EXPECT_TRUE(runTask(catalog.search(2, "")).items.empty());

    // A backend answer with nothing usable: the built-in list only for a blank query with no total.
    usermanager::SearchServiceRoutingCatalogResponse empty;
    // Neither entry is usable, one being inactive and the other lacking a bundle id, and the total
    // is still 0. That is the one case in which an answered blank query gets the built-in list.
    auto* inactive = empty.add_entries();
    inactive->set_bundle_id("com.x");
    inactive->set_active(false);
    empty.add_entries()->set_active(true);  // no bundle id
    EXPECT_EQ(ServiceRoutingCatalogRepository::pageOf(empty, 1, "").items.size(), 44u);
    // "game" finds 17 built-in entries: none of them stand in for the backend's empty answer.
    EXPECT_TRUE(ServiceRoutingCatalogRepository::pageOf(empty, 1, "game").items.empty());
    EXPECT_EQ(ServiceRoutingCatalogRepository::pageOf(empty, 1, "  ").items.size(), 44u);
    // A total of 3 says that the backend does have entries, so now even a blank query gets the
    // empty page.
    empty.set_total(3);
    EXPECT_TRUE(ServiceRoutingCatalogRepository::pageOf(empty, 1, "").items.empty());

    usermanager::ServiceRoutingCatalogEntry entry;
    // Shows the trimming: the id loses its spaces, a blank name is replaced by the id, and a blank
    // icon address becomes no address instead of an empty string.
    entry.set_bundle_id("  com.y ");
    entry.set_display_name("   ");
    entry.mutable_icon()->set_url("  ");
    EXPECT_EQ(ServiceRoutingCatalogRepository::toCatalogItem(entry), (AppCatalogItem{"com.y", "com.y", "", std::nullopt}));
}

// The keyword may stand in the name or the detail; in the last row the detail carries it. Two rows
// share a glyph but differ in colour, so both values are compared.
TEST(AppCategoryIcons, TheFirstGroupWithAKeywordDecides) {
    struct Case {
        const char* name;
        std::optional<std::string> detail;
        char32_t glyph;
        QRgb colour;
    };
    const Case cases[] = {
        {"Почта и файлы", std::nullopt, 0xF55F, 0x3B82F6},
        {"Мойбанк", std::nullopt, 0xF520, 0x16A34A},
        {"Лучшее видео", std::string("Игра дня"), 0xF01BC, 0x8B5CF6},
        {"Telegram", std::string("ph.telegra.Telegraph"), 0xF56D, 0xDC2626},
        {"СВЯЗЬ", std::nullopt, 0xF007F, 0x7C3AED},
        {"Системное", std::nullopt, 0xF007F, 0x64748B},
        {"Работа", std::nullopt, 0xF02C7, 0x64748B},
        {"X", std::string("такси"), 0xF8A0, 0x0EA5E9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AppCategoryIcon icon = appCategoryIcon(c.name, c.detail);
        EXPECT_EQ(icon.codePoint, c.glyph);
        // The table's colours have no alpha bits, while rgb() returns an opaque value. Passing
        // them through QColor makes them opaque too; a direct comparison would fail on the alpha
        // byte.
        EXPECT_EQ(icon.colour.rgb(), QColor(c.colour).rgb());
    }
}

// One flat colour, so scaling the picture to the icon's size leaves the sampled pixels unchanged.
QByteArray png(QColor colour) {
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage render(AppIcon& icon) {
    QImage out(icon.size(), QImage::Format_ARGB32);
    // A new QImage has undefined contents. Clearing it makes an alpha of 0 mean that the icon
    // painted nothing there.
    out.fill(Qt::transparent);
    icon.render(&out);
    return out;
}

TEST(AppIconView, ShowsBytesThenALoadedImageElseTheTile) {
    AppIcon known("Mail", std::nullopt, png(Qt::blue), std::nullopt);
    EXPECT_TRUE(known.showsImage());
    EXPECT_EQ(render(known).pixelColor(18, 18), QColor(Qt::blue));
    EXPECT_EQ(render(known).pixelColor(0, 0).alpha(), 0);  // the rounded corner is clipped

    AppIcon broken("Mail", std::nullopt, QByteArray("not an image"), std::nullopt);
    EXPECT_FALSE(broken.showsImage());
    const QImage tile = render(broken);
    // The tile is a faint tint: 0.16 of 255 is 40.8, so alpha values from 39 to 42 pass.
    EXPECT_NEAR(tile.pixelColor(3, 18).alpha(), 0.16 * 255, 2);

    Completer<std::optional<QByteArray>> loading;
    // The bytes given are empty and count as none, so the view waits for the load.
    AppIcon pending("Mail", std::nullopt, QByteArray(), loading.future());
    EXPECT_FALSE(pending.showsImage());
    loading.setValue(png(Qt::green));
    testing::drainEvents();
    EXPECT_TRUE(pending.showsImage());

    // Three endings without a picture: no value, empty bytes and an error. std::function gives the
    // three lambdas one common type, which the braced list needs.
    for (auto finish : {std::function<void(Completer<std::optional<QByteArray>>&)>(
                            [](auto& c) { c.setValue(std::nullopt); }),
                        std::function<void(Completer<std::optional<QByteArray>>&)>(
                            [](auto& c) { c.setValue(QByteArray()); }),
                        std::function<void(Completer<std::optional<QByteArray>>&)>(
                            [](auto& c) { c.setError(std::make_exception_ptr(StateError("failed"))); })}) {
        Completer<std::optional<QByteArray>> load;
        AppIcon failing("Mail", std::nullopt, std::nullopt, load.future());
        finish(load);
        testing::drainEvents();
        EXPECT_FALSE(failing.showsImage());
    }
    // A view that goes before its load ends is left alone by it.
    Completer<std::optional<QByteArray>> late;
    auto gone = std::make_unique<AppIcon>("Mail", std::nullopt, std::nullopt, late.future());
    gone.reset();
    // There is nothing to assert afterwards; the step would go wrong by the answer reaching the
    // destroyed widget.
    late.setValue(png(Qt::red));
    testing::drainEvents();
}

}  // namespace
}  // namespace zelvo
