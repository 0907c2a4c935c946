// The App Store products of this build: which product buys which plan, and which products top the
// balance up by which amount. The tables are build-time data and empty in this build, so every
// product lookup ends as unavailable; tests and store builds pass their own rows.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelvo {

struct AppStoreProductTables {
    // Plan id to product id.
    std::vector<std::pair<std::string, std::string>> planProducts;
    // An amount in rubles and a product id, in either order ({"500", "balance.500"} or the reverse).
    std::vector<std::pair<std::string, std::string>> balanceProducts;

    // The rows compiled into this build: none.
    static AppStoreProductTables builtIn() { return {}; }
};

struct AppStoreBalanceProduct {
    std::string productId;
    std::string amount;  // rubles: "500" when whole, else two decimals ("499.50")
    bool operator==(const AppStoreBalanceProduct&) const = default;
};

// The tables read once: entries with an empty side are dropped; a balance entry needs exactly one side
// that reads as a number above zero.
class AppStoreProductCatalog {
public:
    explicit AppStoreProductCatalog(const AppStoreProductTables& tables);

    // The product of the plan (its id trimmed), or none when the plan has none or it is blank.
    std::optional<std::string> planProductId(const std::string& planId) const;
    // Every balance product, smallest amount first.
    std::vector<AppStoreBalanceProduct> balanceProducts() const;
    // The 500-ruble product, else the smallest; none without balance products.
    std::optional<AppStoreBalanceProduct> defaultBalanceProduct() const;

private:
    std::map<std::string, std::string> planProducts_;
    std::map<std::string, AppStoreBalanceProduct> balanceProducts_;
};

// The amount of a balance table entry as the catalogue writes it, or none when `text` does not read
// as a number above zero.
std::optional<std::string> appStoreBalanceAmount(const std::string& text);

}  // namespace zelvo
