/*
 * Decodes the friends reply into three lists and compares them together. Both request lists hold
 * the same type, so only the list a request sits in tells whether it was received or sent.
 */
#include "CloudFriendsList.h"

CloudFriendsList CloudFriendsList::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudFriendsList v;
    v.friends = r.required<std::vector<CloudFriend>>(QStringLiteral("friends"));
    v.incoming = r.required<std::vector<CloudRequest>>(QStringLiteral("incoming"));
    v.outgoing = r.required<std::vector<CloudRequest>>(QStringLiteral("outgoing"));
    return v;
}

bool CloudFriendsList::operator==(const CloudFriendsList& other) const
{
    return cloudEqual(friends, other.friends)
        && cloudEqual(incoming, other.incoming)
        && cloudEqual(outgoing, other.outgoing);
}

#include "moc_CloudFriendsList.cpp"
