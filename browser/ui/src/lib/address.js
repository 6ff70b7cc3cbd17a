// The address rule of the address bar and of addresses handed over at launch,
// and the short site name the address bar shows.

// Known top-level domains: country codes, common generic domains, further
// generic and city domains.
const k_tlds = new Set(
  [
  'ac ad ae af ag ai al am ao aq ar as at au aw ax az ba bb bd be bf bg bh bi bj bm bn bo br bs bt bw',
  'by bz ca cc cd cf cg ch ci ck cl cm cn co cr cu cv cw cx cy cz de dj dk dm do dz ec ee eg er es et',
  'eu fi fj fk fm fo fr ga gd ge gf gg gh gi gl gm gn gp gq gr gs gt gu gw gy hk hm hn hr ht hu id ie',
  'il im in io iq ir is it je jm jo jp ke kg kh ki km kn kp kr kw ky kz la lb lc li lk lr ls lt lu lv',
  'ly ma mc md me mg mh mk ml mm mn mo mp mq mr ms mt mu mv mw mx my mz na nc ne nf ng ni nl no np nr',
  'nu nz om pa pe pf pg ph pk pl pm pn pr ps pt pw py qa re ro rs ru rw sa sb sc sd se sg sh si sk sl',
  'sm sn so sr ss st su sv sx sy sz tc td tf tg th tj tk tl tm tn to tr tt tv tw tz ua ug uk us uy uz',
  'va vc ve vg vi vn vu wf ws ye yt za zm zw',
  'com net org edu gov mil int info biz name pro mobi aero asia cat coop jobs museum tel travel app dev',
  'page ai xyz online site store tech blog shop cloud news live game games wiki art design one top club',
  'fun space website link click email digital network systems software solutions agency studio media',
  'world today life love social video music photo photos pics gallery tools zone center company group',
  'global academy school college university education ninja guru expert rocks lol moe fyi icu vip work',
  'win best cool chat community family fans fit fitness health host hosting ink land market marketing',
  'money nyc london berlin paris tokyo plus press run sale science services show ski sport stream style',
  'support team tips town toys trade training tube vote watch webcam yoga mov zip new google youtube',
  'microsoft windows xbox office apple amazon bing local lan home internal test localhost corp intranet',
  'arpa',
  'ltd inc llc gmbh sarl limited co bot gle foo boo dad day eat fly ing soy how meme nexus phd prof esq',
  'rsvp channel docs drive gmail meet chrome android play goog accountant accountants actor adult',
  'apartments archi army associates attorney auction audio auto autos baby band bar bargains basketball',
  'beauty beer bet bible bid bike bingo bio black blackfriday blue boats bond book boutique box broker',
  'build builders business buzz cab cafe cam camera camp capital car cards care career careers cars',
  'casa cash casino catering ceo charity cheap christmas church city claims cleaning clinic clothing',
  'coach codes coffee computer condos construction consulting contact contractors cooking country',
  'coupons courses credit creditcard cricket cruises cyou dance data date dating deals degree delivery',
  'democrat dental dentist diamonds diet direct directory discount doctor dog domains download earth',
  'eco energy engineer engineering enterprises equipment estate events exchange exposed express fail',
  'faith fan fashion film finance financial fish fishing flights florist flowers football forsale',
  'foundation free fund furniture futbol garden gay gift gifts gives glass gold golf graphics gratis',
  'green gripe guide guitars hair haus healthcare help hiphop hockey holdings holiday homes horse',
  'hospital house immo immobilien industries institute insure international investments irish jetzt',
  'jewelry juegos kaufen kim kitchen kiwi lat law lawyer lease legal lgbt lighting limo loan loans',
  'lotto luxury maison management mba med memorial men menu moda mom monster mortgage motorcycles navy',
  'ngo observer onl ooo organic partners parts party pet pharmacy phone photography physio pictures',
  'pink pizza place plumbing poker productions promo properties property protection pub quest racing',
  'radio realestate realty recipes red rehab reise reisen rent rentals repair report republican rest',
  'restaurant review reviews rich rip sbs schule security select shiksha shoes shopping singles skin',
  'soccer solar spa storage study surf surgery tattoo tax taxi tennis theater theatre tickets tienda',
  'tires tours trading university vacations ventures vet viajes villas vin vision vodka voyage wang',
  'wedding wine works wtf yachts amsterdam barcelona bayern berlin boston brussels budapest cologne',
  'cymru eus gal istanbul koeln madrid melbourne miami moscow quebec rio scot sydney vegas wales wien',
  'zuerich',
  ].join(' ').split(' '),
);

export const k_engines = {
  google: { name: 'Google', url: 'https://www.google.com/search?q=%s' },
  bing: { name: 'Bing', url: 'https://www.bing.com/search?q=%s' },
  duckduckgo: { name: 'DuckDuckGo', url: 'https://duckduckgo.com/?q=%s' },
  brave: { name: 'Brave Search', url: 'https://search.brave.com/search?q=%s' },
};

const k_local_suffix = /\.(local|lan|home|internal|localhost|intranet)([:/?#]|$)/i;
const k_schemes = ['file:', 'vyre:', 'about:', 'edge:', 'data:', 'view-source:'];
const k_hostish = /^([a-z0-9-]+(?:\.[a-z0-9-]+)+)(:\d+)?([/?#].*)?$/i;
const k_localhost = /^localhost(:\d+)?([/?#].*)?$/i;
const k_ipv4 = /^\d{1,3}(\.\d{1,3}){3}(:\d+)?([/?#].*)?$/;
const k_drive = /^[a-z]:[\\/]/i;
const k_share = /^\\\\[^\\\s]/;

function hasScheme(url) {
  return /^[a-z][a-z0-9+.-]*:\/\//i.test(url);
}

function withHttps(url) {
  return hasScheme(url) ? url : `https://${url.replace(/^\/+/, '')}`;
}

// The search address of the settings, "%s" where the words go.
export function searchTemplate(settings) {
  const search = (settings && settings.search) || {};
  if (search.engine === 'custom') {
    const custom = String(search.custom || '').trim().replaceAll('{searchTerms}', '%s');
    if (custom.includes('%s')) return withHttps(custom);
    return k_engines.google.url;
  }
  return (k_engines[search.engine] || k_engines.google).url;
}

// The engine's name as the placeholder and suggestions show it.
export function engineName(settings) {
  const search = (settings && settings.search) || {};
  if (search.engine === 'custom') {
    try {
      const host = new URL(searchTemplate(settings).replaceAll('%s', 'x')).hostname.replace(/^www\./, '');
      return host || 'custom search';
    } catch {
      return 'custom search';
    }
  }
  return (k_engines[search.engine] || k_engines.google).name;
}

function searchWith(template, query) {
  return template.replaceAll('%s', encodeURIComponent(query));
}

// A keyword search: "<key> <words>" with a keyword whose address takes words.
export function keywordSearch(settings, text) {
  const m = /^(\S+)\s+(\S[\s\S]*)$/.exec(text);
  if (!m) return null;
  const keywords = (settings && settings.search && settings.search.keywords) || [];
  const first = m[1].toLowerCase();
  for (const k of keywords) {
    if (!k || typeof k.key !== 'string' || typeof k.url !== 'string') continue;
    if (k.key.toLowerCase() !== first) continue;
    const url = k.url.replaceAll('{searchTerms}', '%s');
    if (!url.includes('%s')) continue;
    return { keyword: k, query: m[2].trim(), url: searchWith(withHttps(url), m[2].trim()) };
  }
  return null;
}

function nonAscii(s) {
  return /[^\x00-\x7f]/.test(s);
}

// Whether a text (trimmed, no forced search) is meant as an address.
export function looksLikeAddress(text) {
  if (/^https?:\/\/\S/i.test(text) || k_drive.test(text) || k_share.test(text)) return true;
  if (/\s/.test(text)) return false;
  const lower = text.toLowerCase();
  if (k_schemes.some((s) => lower.startsWith(s)) || k_localhost.test(text) || k_ipv4.test(text)) return true;
  const m = k_hostish.exec(text) || (nonAscii(text) ? /^([^\s:/?#]+\.[^\s:/?#]+)(:\d+)?([/?#].*)?$/.exec(text) : null);
  if (!m || /^[\d.]+$/.test(m[1])) return false;
  const host = m[1].toLowerCase();
  const last = host.slice(host.lastIndexOf('.') + 1);
  return host.startsWith('www.') || Boolean(m[2] || m[3]) || k_tlds.has(last) || last.startsWith('xn--') || nonAscii(last);
}

function encodeSegments(path, keepFirst) {
  return path
    .split('/')
    .map((seg, i) => (keepFirst && i === 0 ? seg : encodeURIComponent(seg)))
    .join('/');
}

function toAddress(text) {
  if (/^https?:\/\//i.test(text)) return text.replace(/\s/g, '%20');
  if (k_drive.test(text)) return `file:///${encodeSegments(text.replaceAll('\\', '/'), true)}`;
  if (k_share.test(text)) return `file:${encodeSegments(text.replaceAll('\\', '/'), false)}`;
  const scheme = /^[a-z][a-z0-9+.-]*:/i.exec(text);
  const hostPort = /^(localhost|[^\s/:]+\.[^\s/:]+):\d/i.test(text);
  if (scheme && !hostPort) return text;
  if (k_localhost.test(text) || k_ipv4.test(text) || k_local_suffix.test(text)) return `http://${text}`;
  return `https://${text}`;
}

// What the user typed (or a launch handed over) as an address to open; the
// empty text when there is nothing to open.
export function address_from_input(settings, input) {
  const text = String(input ?? '').trim();
  if (!text) return '';
  if (text.startsWith('?')) {
    const rest = text.slice(1).trim();
    return rest ? searchWith(searchTemplate(settings), rest) : '';
  }
  const keyword = keywordSearch(settings, text);
  if (keyword) return keyword.url;
  if (looksLikeAddress(text)) return toAddress(text);
  return searchWith(searchTemplate(settings), text);
}

const k_second_levels = new Set(['co', 'com', 'org', 'net', 'ac', 'gov', 'edu', 'ltd', 'plc', 'me', 'sch', 'nhs', 'police', 'ne', 'or', 'go']);

export function hostOf(url) {
  try {
    return new URL(url).hostname;
  } catch {
    return '';
  }
}

// The short name of a site: "example" for "https://www.example.co.uk/x".
export function site_name(url) {
  const host = hostOf(url).replace(/^www\./, '');
  if (!host || /^[\d.]+$/.test(host) || host.includes(':') || !host.includes('.')) return host;
  const labels = host.split('.');
  const n = labels.length;
  if (n >= 3 && labels[n - 1].length === 2 && k_second_levels.has(labels[n - 2])) return labels[n - 3];
  return labels[n - 2];
}
