// The catalogue of well-known applications that iOS offers for per-application routing: the
// backend's service routing catalogue, searched page by page, with a built-in list of 44
// applications whenever the backend cannot answer. search() never fails.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "engine/core/singleton.h"

namespace usermanager {
class ServiceRoutingCatalogEntry;
class SearchServiceRoutingCatalogResponse;
}  // namespace usermanager

namespace zelvo {

class ApiClient;

struct AppCatalogItem {
    std::string bundleId;
    std::string name;
    std::string category;
    std::optional<std::string> iconUrl;

    bool operator==(const AppCatalogItem&) const = default;
};

struct AppCatalogPage {
    std::vector<AppCatalogItem> items;
    int page = 1;
    int pageSize = 100;
    int total = 0;

    bool operator==(const AppCatalogPage&) const = default;
};

// One row of the built-in list.
struct AppCatalogEntry {
    const char* bundleId;
    const char* name;
    const char* category;
    const char* iconUrl;
};

// The built-in list, in its fixed order; converted once.
const std::vector<AppCatalogItem>& builtInAppCatalog();

class ServiceRoutingCatalogRepository : public Singleton<ServiceRoutingCatalogRepository> {
public:
    static constexpr int kPageSize = 100;

    static std::unique_ptr<ServiceRoutingCatalogRepository> createDefault(AppContext& context);
    explicit ServiceRoutingCatalogRepository(ApiClient& client) : client_(client) {}

    // The backend's page of active entries with a bundle id; the built-in page on any failure, and
    // for a blank query when the backend has nothing to show.
    QCoro::Task<AppCatalogPage> search(int page, std::string query);

    static AppCatalogItem toCatalogItem(const usermanager::ServiceRoutingCatalogEntry& entry);
    static AppCatalogPage pageOf(const usermanager::SearchServiceRoutingCatalogResponse& response, int page,
                                 const std::string& query);
    static AppCatalogPage builtInPage(int page, const std::string& query);
    // Items whose lower-cased name, bundle id or category holds the trimmed, lower-cased query.
    static std::vector<AppCatalogItem> filterBuiltIn(const std::string& query);

private:
    ApiClient& client_;
};

}  // namespace zelvo
