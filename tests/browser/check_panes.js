// Compares, for every card of a preview page, the computed style of the browser's pane and of
// the word processor's pane for each property the card says reached the record and the
// record holds (data-compare). The verdict goes into a pre element "pane-check" as JSON, which
// the runner reads from the page's DOM.
(function () {
  // The host's rounding: lengths to the twip, relative font sizes to a hundredth of an em or a
  // whole percent, colours without their alpha, weights to bold or not, families to the face
  // the import takes: the first of the list that can name one (system aliases and functions
  // are passed over), a generic family as the face put in its place.
  var GENERIC = {'serif': 'Times New Roman', 'sans-serif': 'Arial', 'cursive': 'Comic Sans MS',
                 'fantasy': 'Impact', 'monospace': 'Courier New'};
  var NO_FACE = ['system-ui', '-apple-system', 'blinkmacsystemfont', 'ui-sans-serif', 'ui-serif', 'ui-monospace',
                 'ui-rounded', 'emoji', 'math', 'fangsong'];
  var TWIP_PX = 96 / 1440;
  var LIST = {'none': 'none', 'disc': 'disc', 'circle': 'circle', 'square': 'square', 'lower-roman': 'lower-roman',
              'upper-roman': 'upper-roman', 'lower-alpha': 'lower-alpha', 'lower-latin': 'lower-alpha',
              'upper-alpha': 'upper-alpha', 'upper-latin': 'upper-alpha'};
  function family(v) {
    var names = v.split(',').map(function (name) { return name.trim().replace(/^["']/, '').replace(/["']$/, ''); });
    var first = names.filter(function (name) {
      return NO_FACE.indexOf(name.toLowerCase()) < 0 && name.indexOf('(') < 0;
    })[0] || names[0];
    return GENERIC[first] || first;
  }
  function channels(v) { return (v.match(/[\d.]+/g) || []).slice(0, 3).join(','); }
  function weight(v) { return parseInt(v, 10) >= 600 ? 'bold' : 'normal'; }
  function decoration(v) {
    var words = [];
    if (v.indexOf('underline') >= 0) words.push('underline');
    if (v.indexOf('line-through') >= 0) words.push('line-through');
    return words.join(' ') || 'none';
  }
  function borderStyle(v) { return v === 'none' || v === 'hidden' ? 'none' : v === 'double' ? 'double' : 'solid'; }
  var COMPUTED = {'text-decoration': 'text-decoration-line'};
  // `unit`: the px the record's value may be off by beyond a twip (a relative size's step).
  function same(property, a, b, unit) {
    if (property === 'font-family') return family(a) === family(b);
    if (property === 'font-weight') return weight(a) === weight(b);
    if (/color$/.test(property)) return channels(a) === channels(b);
    if (property === 'text-decoration') return decoration(a) === decoration(b);
    if (property === 'list-style-type') return (LIST[a] || 'decimal') === (LIST[b] || 'decimal');
    if (/^border-.*-style$/.test(property)) return borderStyle(a) === borderStyle(b);
    if (property === 'opacity') return Math.abs(parseFloat(a) - parseFloat(b)) <= 1 / 255 + 1e-9;
    if (/^-?[\d.]+px$/.test(a) && /^-?[\d.]+px$/.test(b)) return Math.abs(parseFloat(a) - parseFloat(b)) <= TWIP_PX + (unit || 0) + 1e-6;
    return a === b;
  }
  var verdict = {cards: 0, comparisons: 0, failures: [], refused: []};
  var cards = document.querySelectorAll('.card');
  for (var i = 0; i < cards.length; i++) {
    var card = cards[i];
    card.style.contentVisibility = 'visible';
    verdict.cards++;
    var wanted = (card.getAttribute('data-compare') || '').split(' ').filter(Boolean);
    if (!wanted.length) continue;
    var browser = card.querySelector('[data-pane=browser] .t'), host = card.querySelector('[data-pane=host] .t');
    if (!browser || !host) {
      verdict.failures.push({card: card.id, property: '(panes)', browser: String(!!browser), host: String(!!host)});
      continue;
    }
    var b = getComputedStyle(browser), h = getComputedStyle(host);
    wanted.forEach(function (property) {
      var name = COMPUTED[property] || property;
      // A declaration the browser refuses (border: 2px dotted navy wavy) leaves the browser's
      // pane without the property: the host keeps more than the browser, nothing to compare.
      if (!browser.style.getPropertyValue(name)) {
        verdict.refused.push({card: card.id, property: property});
        return;
      }
      var a = b.getPropertyValue(name), c = h.getPropertyValue(name);
      // The host keeps an em size in hundredths and a percentage whole, cut off: one step of the parent's size.
      var unit = 0;
      if (property === 'font-size' && /(em|%)\s*$/.test(browser.style.getPropertyValue(name)))
        unit = parseFloat(getComputedStyle(browser.parentElement).fontSize) / 100;
      verdict.comparisons++;
      if (!same(property, a, c, unit)) verdict.failures.push({card: card.id, property: property, browser: a, host: c});
    });
  }
  // The filter box: how many cards stay shown for a style name and for a lost property.
  function shownFor(box, text) {
    var input = document.getElementById(box);
    if (!input) return -1;
    input.value = text;
    input.dispatchEvent(new Event('input'));
    var shown = 0;
    for (var k = 0; k < cards.length; k++) if (!cards[k].hidden) shown++;
    input.value = '';
    input.dispatchEvent(new Event('input'));
    return shown;
  }
  verdict.filter = {
    visible: !document.getElementById('filter').hidden,
    byName: shownFor('f-name', 'h1'),
    byLost: shownFor('f-lost', 'list-style-position'),
    all: shownFor('f-name', '')
  };
  var out = document.createElement('pre');
  out.id = 'pane-check';
  out.textContent = JSON.stringify(verdict);
  document.body.appendChild(out);
})();
