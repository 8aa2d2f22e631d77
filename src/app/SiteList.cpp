/*
 * Keeps site profiles as heap copies in row order, so removing or swapping rows moves pointers and
 * leaves each profile's address unchanged.
 */
#include "app/SiteList.h"

namespace sq {

SiteProfile& SiteList::append(const SiteProfile& profile)
{
    sites.push_back(std::make_unique<SiteProfile>(profile));
    return *sites.back();
}

void SiteList::remove(int row)
{
    // Rows out of range are ignored.
    if (valid(row))
        sites.erase(sites.begin() + row);
}

void SiteList::swapRows(int a, int b)
{
    if (valid(a) && valid(b))
        std::swap(sites[static_cast<std::size_t>(a)], sites[static_cast<std::size_t>(b)]);
}

void SiteList::clear()
{
    sites.clear();
}

std::string SiteList::caption() const
{
    return "TWCMS网站列表(" + std::to_string(count()) + ")  单击A站点，按住Shift键再单击B站点，可以A到B连续打勾";
}

} // namespace sq
