// The style sheets every screen needs, in cascade order: the tokens, the page, the shared
// controls, then the animations (whose reduced-motion rules must come after the controls they
// quiet). Each screen brings its own sheet with its code. Imported one by one rather than by
// CSS @import, so the build's rewriting of named media reaches each of them.
import './tokens.css';
import './base.css';
import './controls.css';
import './motion.css';
