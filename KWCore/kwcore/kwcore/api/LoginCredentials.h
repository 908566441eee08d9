#pragma once

#include <juce_core/juce_core.h>

namespace kwcore
{
/** What identifies the signed-in user to the web API: e-mail address and password after a password
    sign-in, the login token after a token sign-in. A plain value. */
struct LoginCredentials
{
    juce::String emailAddress;
    juce::String password;
    juce::String loginToken;

    static LoginCredentials fromPassword (const juce::String& email, const juce::String& pass) { return { email, pass, {} }; }
    static LoginCredentials fromToken (const juce::String& token) { return { {}, {}, token }; }
};
} // namespace kwcore
