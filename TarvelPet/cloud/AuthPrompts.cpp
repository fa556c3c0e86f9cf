/*
 * Builds the translated wording of each sign-in prompt on demand. Texts are looked up at the call,
 * so a prompt already handed out keeps the language it was made in.
 */
#include "cloud/AuthPrompts.h"

AuthPromptTexts AuthPrompts::makePet()
{
    // The order is title, message, badge; all three are QString, so a swapped pair would still
    // compile.
    return {tr("Sign in to make your pet"),
            tr("Sign in or create an account to bring your pet to life. Your first pet look is free!"), tr("Studio")};
}

AuthPromptTexts AuthPrompts::adopt()
{
    return {tr("Sign in to adopt"), tr("Sign in or create an account to take this pet home."), tr("Adoption")};
}

AuthPromptTexts AuthPrompts::comment()
{
    return {tr("Sign in to comment"), tr("Sign in to join the conversation and leave a comment."), tr("Community")};
}

AuthPromptTexts AuthPrompts::friends()
{
    return {tr("Friends need an account"), tr("Sign in or create an account to meet friends and invite visitors."),
            tr("Friends")};
}

AuthPromptTexts AuthPrompts::invite()
{
    return {tr("Sign in to invite friends"), tr("Your invite link and rewards live in your account."), tr("Invite")};
}

AuthPromptTexts AuthPrompts::train()
{
    return {tr("Sign in to train pets"), tr("Sign in or create an account to teach your pet new moves."),
            tr("Training")};
}

AuthPromptTexts AuthPrompts::publish()
{
    return {tr("Sign in to publish"), tr("Sign in or create an account to share your creations with the community."),
            tr("Market")};
}

AuthPromptTexts AuthPrompts::messages()
{
    return {tr("Messages need an account"), tr("Sign in or create an account to receive notifications and updates."),
            tr("Inbox")};
}

AuthPromptTexts AuthPrompts::installWork(const QString& workName)
{
    // The name goes in untranslated between two translated pieces, whose inner spaces keep the
    // words apart: "Mochi" gives "Sign in to download Mochi and put it on your Tarvel." An empty
    // name would leave two spaces in a row.
    return {tr("Sign in to download"), tr("Sign in to download ") + workName + tr(" and put it on your Tarvel."),
            tr("Community")};
}

AuthPromptTexts AuthPrompts::makeVariation(const QString& workName)
{
    // The closing full stop is a translatable piece of its own, so a language can end the sentence
    // with its own mark.
    return {tr("Sign in to make your own"),
            tr("Sign in to customize and create your own variation of ") + workName + tr("."), tr("Community")};
}

AuthPromptTexts AuthPrompts::report()
{
    return {tr("Sign in to report"), tr("Sign in to report inappropriate content."), tr("Community")};
}

AuthPromptTexts AuthPrompts::react()
{
    return {tr("Sign in to react"), tr("Sign in to favourite and support creators."), tr("Community")};
}

// This name hides QObject::connect inside the class, so a signal connection made here has to be
// written with the QObject:: prefix.
AuthPromptTexts AuthPrompts::connect(const QString& creatorName)
{
    return {tr("Sign in to connect"),
            tr("Sign in to add ") + creatorName + tr(" as a friend and visit their Tarvel."), tr("Friends")};
}

AuthPromptTexts AuthPrompts::downloadSeries(const QString& seriesName)
{
    // The curly quotes belong to the pieces around the name, so pass the bare series name:
    // "Forest" reads as “Forest” in the message.
    return {tr("Sign in to download pack"),
            tr("Sign in to download the complete “") + seriesName + tr("” series to your Tarvel."), tr("Packs")};
}

AuthPromptTexts AuthPrompts::unlockMaterial(const QString& materialName)
{
    // Only the material name varies; the number of textures is fixed text inside the translated
    // piece and is not counted from anything.
    return {tr("Sign in to unlock materials"),
            tr("Sign in to get ") + materialName + tr(" and unlock 100+ online textures."), tr("Materials")};
}

AuthPromptTexts AuthPrompts::findHome()
{
    // Shares its badge with adopt, but the wording is for giving a pet away, so the two are not
    // interchangeable.
    return {tr("Sign in to find it a home"),
            tr("The Adoption Hall works through your account, and the paw coins go there."), tr("Adoption")};
}

#include "moc_AuthPrompts.cpp"
