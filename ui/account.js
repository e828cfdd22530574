// The account view: not wired yet; the dialog shows its static sign-in form.
(function () {
  "use strict";
})();
