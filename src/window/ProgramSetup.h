#pragma once

/** The wiring main() does before the main window exists. */
namespace programsetup {

/**
 * Registers the page factory (the country page whose view id CKassonicApp made
 * live, or an empty "Fiscal" tab) and the main frame's dialog hooks.
 */
void install();

} // namespace programsetup
